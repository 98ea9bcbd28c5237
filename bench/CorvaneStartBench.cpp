// The inspection program's start on a demo site with a year of inspections (StartBenchSite.h):
//   - BM_WorkCenterProcessToScreenShown: the whole process: the real CorvaneWorkCenter
//     (headless) started with CLNI07 from the real libCLNI07C.so, timed from the spawn until
//     its log says "screen shown" (the controller's notice, sent after the screen's own show
//     handling); the exit that follows is not timed (counter exit_ms), and cpu_ms is the
//     processor time of the whole run, which a busy machine does not stretch.
//   - BM_ControllerOpenToFirstPaint: in process, libCLNI07C.so loaded as the work center loads
//     it, a controller opened with the start array, its screen shown and painted by the Qt
//     renderer (offscreen platform).
// Goal: the screen shown within 100 ms. Run with repetitions interleaved, e.g.
//   build/bench/CorvaneStartBench --benchmark_repetitions=9
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//   (one command line)
// The program's name contains "Corvane", so the screens run hosted.
#include "StartBenchSite.h"

#include "module/DLLMTCtrller.h"
#include "render/qt/QtFormWindow.h"

#include <QPixmap>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// ---- the whole process -------------------------------------------------------------------

/// A running work center whose standard error is read through a pipe.
class TWorkCenterProcess {
public:
    TWorkCenterProcess() {
        int fds[2];
        if (pipe(fds) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> argv = {CLN_WORKCENTER, "--programs", CLN_MODULE_PROGRAMS,
                                         "--user",       "QC01",       "--company",
                                         "DEMO",         "--database", "DEMO",
                                         "--headless",   "CLNI07"};
        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        std::string registry = "MARVEST_REGISTRY=" + Site().RegistryFile();
        std::string home = "HOME=" + Site().Home();
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("MARVEST_REGISTRY=", 0) != 0 &&
                std::string(*e).rfind("HOME=", 0) != 0)
                env.push_back(*e);
        env.push_back(registry.data());
        env.push_back(home.data());
        env.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        err_ = fds[0];
    }
    ~TWorkCenterProcess() {
        close(err_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Started() const { return pid_ > 0; }

    /// Reads the log until it holds `line`; false when the process ended or 10 s passed.
    bool WaitFor(const std::string& line) {
        auto deadline = Clock::now() + std::chrono::seconds(10);
        char buffer[4096];
        while (log_.find(line) == std::string::npos) {
            pollfd fd{err_, POLLIN, 0};
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count());
            if (left <= 0 || poll(&fd, 1, left) <= 0)
                return false;
            ssize_t n = read(err_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            log_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    /// Reads the rest of the log and waits for the exit; the exit status, -1 when killed.
    int Finish() {
        char buffer[4096];
        for (ssize_t n; (n = read(err_, buffer, sizeof buffer)) > 0;)
            log_.append(buffer, static_cast<size_t>(n));
        int status = 0;
        rusage usage{};
        wait4(pid_, &status, 0, &usage);
        cpuMs_ = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Log() const { return log_; }
    /// The processor time the finished process used, user and system, in milliseconds.
    double CpuMs() const { return cpuMs_; }

private:
    double cpuMs_ = 0;
    pid_t pid_ = -1;
    int err_ = -1;
    std::string log_;
};

void BM_WorkCenterProcessToScreenShown(benchmark::State& state) {
    Site();
    double exitMs = 0, cpuMs = 0;
    for (auto _ : state) {
        Clock::time_point started = Clock::now();
        TWorkCenterProcess process;
        if (!process.Started() || !process.WaitFor("[CLNI07] event 272: screen shown")) {
            state.SkipWithError("the work center showed no screen");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        if (process.Finish() != 0) {
            state.SkipWithError(("the work center failed: " + process.Log()).c_str());
            break;
        }
        exitMs += Milliseconds(Clock::now() - started);
        cpuMs += process.CpuMs();
    }
    state.counters["exit_ms"] = benchmark::Counter(exitMs, benchmark::Counter::kAvgIterations);
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorkCenterProcessToScreenShown)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- in process ----------------------------------------------------------------------------

using TGetController = TDLLBaseController* (*)();

/// The export of the program module, loaded once as the work center loads it.
TGetController ModuleController() {
    static TGetController entry = [] {
        void* module = dlopen(CLN_MODULE_PROGRAMS "/libCLNI07C.so", RTLD_NOW | RTLD_LOCAL);
        if (!module)
            std::abort();
        return reinterpret_cast<TGetController>(dlsym(module, "GetController"));
    }();
    return entry;
}

TCustomForm* ShownForm() {
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i)->Visible() && !Screen->Forms(i)->IsDestroying())
            return Screen->Forms(i);
    return nullptr;
}

void BM_ControllerOpenToFirstPaint(benchmark::State& state) {
    Site();
    Driver();
    TGetController getController = ModuleController();
    for (auto _ : state) {
        TDLLBaseController* controller = getController();
        controller->Manager = CreateOleObject(HostManagerClassName);
        if (controller->Open(StartArray()) != 0 || controller->SetMode(0, 255, Variant()) != 0) {
            state.SkipWithError("the controller refused its start");
            break;
        }
        controller->SetVisible(true);
        Driver().SyncAll();
        TCustomForm* screen = ShownForm();
        if (!screen) {
            state.SkipWithError("no screen was shown");
            break;
        }
        QPixmap painted = Driver().WindowOf(screen)->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        controller->CloseScreen(false);
        controller->Free();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ControllerOpenToFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
