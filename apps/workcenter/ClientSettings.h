#pragma once
// What a host reads of the client's settings: the interface code page of MarvestC.ini under
// the registry's client root, and the language package folder of that code page.
#include <string>

/// The registry's client root; empty when the registry names none.
std::string ClientRoot();
/// The interface code page of the client settings; "936" when there are none.
std::string ClientUICodePage();
/// The client's language package folder of its interface code page, as the module's forms
/// read theirs; empty when the client has none (the outside windows keep their own texts).
std::string ClientLangFolder();
