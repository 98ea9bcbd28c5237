#pragma once
// Test helper: runs a program as a child process with extra environment variables, waits
// for it (killing it after a time limit, so a hung program fails the test instead of
// blocking it) and hands back its exit status and what it wrote.
#include "support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ChildResult {
    /// The exit status; -1 when the child was killed or could not be started.
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

inline ChildResult RunChild(const std::vector<std::string>& argv,
                            const std::vector<std::string>& extraEnv = {},
                            std::chrono::seconds limit = std::chrono::seconds(60)) {
    TempFolder folder;
    std::string outPath = folder.Path() + "out";
    std::string errPath = folder.Path() + "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The extra variables replace any of the same name.
    auto overridden = [&](const char* entry) {
        for (const std::string& e : extraEnv)
            if (std::string_view(entry).substr(0, e.find('=') + 1) == e.substr(0, e.find('=') + 1))
                return true;
        return false;
    };
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (!overridden(*e))
            env.push_back(*e);
    for (const std::string& e : extraEnv)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    ChildResult result;
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.Err = "cannot start " + argv[0];
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    auto read = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    };
    result.Out = read(outPath);
    result.Err = read(errPath);
    return result;
}
