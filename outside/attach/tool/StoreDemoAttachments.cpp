// Stores the files behind the demo database's attachment rows that have none yet:
//   StoreDemoAttachments DATABASE_FILE ATTACHMENT_ROOT
// ATTACHMENT_ROOT is the site's "<server root>/Attach/". Files that are there are kept.
#include "outside/attach/DemoAttachments.h"

#include "platform/rtl/Exceptions.h"
#include "platform/sql/SqliteConnection.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: StoreDemoAttachments DATABASE_FILE ATTACHMENT_ROOT\n");
        return 2;
    }
    try {
        TSqliteConnection connection(argv[1]);
        int written = StoreDemoAttachmentFiles(connection, argv[2]);
        std::printf("Demo attachments: %d file(s) stored under %s\n", written, argv[2]);
        return 0;
    } catch (const Exception& error) {
        std::fprintf(stderr, "StoreDemoAttachments: %s\n", error.Message().c_str());
        return 1;
    }
}
