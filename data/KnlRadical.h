#pragma once
// Saving a dataset of a data module: the pending FLAG counters of its records are committed
// (a record changed in the client carries its counter negated until it is saved), and the
// change log goes to the server in one call.
class TBrokers;
class TClientDataSet;

/// Turns every negative FLAG into its absolute value, posting each record it changes, with the
/// dataset's events parked and its controls disabled. A nested dataset with `nested` visits
/// all its records (last to first), any other dataset its current record; each visited record
/// first commits the records nested in it.
void CommitFlags(TClientDataSet* dataSet, bool nested);

/// Commits the flags, posts a pending edit and applies the change log with no error allowed.
/// True when every row was written; a row the server refused stays in the log. An exception
/// is written to the alert log "Class knlRadical-311" and raised again.
bool ApplyDataSetUpdates(TBrokers* broker, TClientDataSet* dataSet);
