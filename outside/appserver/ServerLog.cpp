/*
 * Sends log lines to a sink that can be replaced, both under one mutex, and hands out failure
 * references made of a random prefix per run and a counter.
 */
#include "outside/appserver/ServerLog.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <random>

namespace {

// Function-local statics are built on first use, so the log works whatever order other statics
// start in.
std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

TServerLogSink& Sink() {
    static TServerLogSink sink;
    return sink;
}

} // namespace

TServerLogSink SetServerLogSink(TServerLogSink sink) {
    std::lock_guard<std::mutex> lock(LogMutex());
    std::swap(Sink(), sink);
    return sink;
}

void WriteServerLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(LogMutex());
    // The sink runs while the mutex is held, so it must not write to this log itself.
    if (Sink()) {
        Sink()(line);
        return;
    }
    std::cerr << FormatDateTime("yyyy/mm/dd hh:nn:ss", Now()) << " " << line << std::endl;
}

std::string NewFailureReference() {
    // A run prefix, so references of two runs of the server in one log do not meet.
    static const unsigned run = std::random_device()() & 0xFFFF;
    static std::atomic<unsigned> counter{0};
    char reference[32];
    // The prefix is four hex digits of a 16-bit value; past 9999 the counter simply prints more
    // digits.
    std::snprintf(reference, sizeof reference, "DB-%04X-%04u", run, ++counter);
    return reference;
}
