/*
 * Handles the sign-off actions against the workflow engine on the site database: listing a user's
 * jobs, approving or returning one, turning one into read-only program options, and showing the
 * inbox window. EngineOn gives each engine a callback that carries out a job's action through the
 * transaction manager on the same connection. For that reason, the deciding paths first register
 * the transaction manager class with the user's own login. The window path installs the driver,
 * opens the inbox modally, and starts a separate process of this program for each document opened
 * from it.
 */
#include "apps/workcenter/WorkCenterSignOff.h"

#include "apps/workcenter/WorkCenterDriver.h"
#include "outside/host/SignOffEngine.h"
#include "outside/host/SignOffInboxForm.h"
#include "outside/host/SignOffQueue.h"
#include "outside/host/SiteConnections.h"
#include "outside/txnmanager/TxnManager.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/FileUtils.h"

#include <csignal>
#include <spawn.h>

namespace {

/// Query and print: the approver reads the document and changes nothing.
constexpr int ReadOnlyRights = 4 | 16;

TSqlConnection& SiteDatabase(TSiteConnections& connections, const TWorkCenterOptions& options) {
    if (options.Database.empty())
        throw Exception("The sign-off queue is on the site database: name it with --database");
    return connections.Connection(options.Database);
}

TSignOffEngine EngineOn(TSqlConnection& connection) {
    return TSignOffEngine(
        connection, [&connection](const TSignOffJob& job, int action, const std::string& user) {
            RunThroughTransactionManager(connection, job, action, user);
        });
}

/// Starts this work center again on the job's document, read-only, in a window of its own.
void OpenInOwnWindow(const TWorkCenterOptions& options, int job) {
    // The child gets the same user, company, database and programs folder, so its
    // ResolveSignOffJob reaches the same queue. argv points into these strings, which stay alive
    // until posix_spawn returns.
    std::vector<std::string> arguments = {
        GetModuleFileName(), "--user",          options.UserID,
        "--company",         options.CompanyID, "--database",
        options.Database,    "--open-signoff",  std::to_string(job)};
    if (!options.ProgramsFolder.empty()) {
        arguments.push_back("--programs");
        arguments.push_back(options.ProgramsFolder);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // The child is never waited on and its exit status is never read; only a failure to create it
    // raises.
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw Exception("The document of sign-off job " + std::to_string(job) +
                        " cannot be opened: the work center does not start");
}

std::string ActionText(const std::string& action) {
    // Action codes arrive as text; an unknown one is shown as "action N" instead of being
    // rejected.
    if (action == "0")
        return "approve";
    if (action == "1")
        return "unapprove";
    if (action == "2")
        return "void";
    if (action == "3")
        return "cancel void";
    return "action " + action;
}

} // namespace

int ShowSignOffInbox(const TWorkCenterOptions& options, std::ostream& out, std::ostream& log) {
    try {
        TSiteConnections connections;
        std::vector<TSignOffJob> jobs =
            EngineOn(SiteDatabase(connections, options)).Inbox(options.UserID);
        if (jobs.empty())
            out << "No sign-off jobs for " << options.UserID << ".\n";
        for (const TSignOffJob& job : jobs)
            out << job.Number << " " << ReadableStamp(job.Queued) << " from " << job.Sender << ": "
                << ActionText(job.Action) << " " << job.Program << " " << job.KeyText << " ("
                << job.FormCode << ")\n";
        return 0;
    } catch (const Exception& error) {
        log << "CorvaneWorkCenter: " << error.Message() << "\n";
        return 1;
    }
}

int DecideSignOff(const TWorkCenterOptions& options, std::ostream& out, std::ostream& log) {
    try {
        TSiteConnections connections;
        TSignOffEngine engine = EngineOn(SiteDatabase(connections, options));
        // The approver's own login carries out the action the job asks for.
        RegisterTxnManagerClass({options.Database, options.CompanyID, options.UserID});
        // When both approve and return are set, approve is done and the return is not.
        if (options.ApproveSignOff) {
            engine.Approve(options.UserID, options.ApproveSignOff, options.Opinion);
            out << "Sign-off job " << options.ApproveSignOff << " approved.\n";
        } else {
            engine.Return(options.UserID, options.ReturnSignOff, options.Opinion);
            out << "Sign-off job " << options.ReturnSignOff << " returned.\n";
        }
        return 0;
    } catch (const Exception& error) {
        log << "CorvaneWorkCenter: " << error.Message() << "\n";
        return 1;
    }
}

void ResolveSignOffJob(TWorkCenterOptions& options) {
    TSiteConnections connections;
    TSignOffEngine engine = EngineOn(SiteDatabase(connections, options));
    TSignOffJob job = engine.Open(options.UserID, options.OpenSignOff);
    options.ProgramCode = job.Program;
    if (options.CompanyID.empty())
        options.CompanyID = job.Company;
    options.HasCondition = true;
    options.Condition = engine.DocumentCondition(job);
    // Rights 20 (query 4 plus print 16) replace any --rights, so the opened document cannot be
    // changed, whatever the command line asked for.
    options.Rights = ReadOnlyRights;
}

int ShowSignOffWindow(const TWorkCenterOptions& options, std::ostream& log) {
    try {
        TSiteConnections connections;
        TSignOffEngine engine = EngineOn(SiteDatabase(connections, options));
        RegisterTxnManagerClass({options.Database, options.CompanyID, options.UserID});
        // Windows are requested whatever --headless says; without a display this still yields the
        // headless driver.
        std::unique_ptr<TAppDriver> driver = CreateWorkCenterDriver(log, false);
        Application->SetDriver(driver.get());
        // Ignoring SIGCHLD lets the system reap the spawned document processes, since none of them
        // is waited for.
        std::signal(SIGCHLD, SIG_IGN); // the document windows end on their own
        {
            std::unique_ptr<TfrmSignOffInbox, TFreeObject> form(
                NewObject<TfrmSignOffInbox>(nullptr));
            form->Setup(&engine, options.UserID,
                        [&options](int job) { OpenInOwnWindow(options, job); });
            form->ShowModal();
        }
        // Both this line and the catch detach the driver, so Application is left with no driver
        // once this function returns, on either path.
        Application->SetDriver(nullptr);
        return 0;
    } catch (const Exception& error) {
        Application->SetDriver(nullptr);
        log << "CorvaneWorkCenter: " << error.Message() << "\n";
        return 1;
    }
}
