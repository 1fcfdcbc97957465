// Ends the process in one of the ways that once crashed or hung it while
// framework threads were running. Exit status 0 when the way went as it
// should; the test runs each way in a process of its own.
//   convert         main returns while threads convert text
//   exit-in-thread  a framework thread calls std::exit while another sleeps
//   killall-in-thread  a framework thread asks every thread to end
//   fifo            main returns while a thread is blocked reading a FIFO
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "framework/core/String.h"
#include "framework/system/FolderItem.h"
#include "framework/system/TextStreams.h"
#include "framework/system/Thread.h"

using namespace framework;

namespace {

Ref<Thread> Start(std::function<void(Thread&)> body) {
    auto thread = New<Thread>();
    thread->SetRunHandler(std::move(body));
    thread->Run();
    return thread;
}

void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// What the threads share with main lives beyond main's return.
std::atomic<int> passes{0};
std::atomic<bool> reading{false};

int Convert() {
    for (int i = 0; i < 4; ++i) {
        Start([](Thread&) {
            const String text("Grüße, Ärger, naïve café");
            for (;;) {
                // Each conversion goes through tables that are built on first use.
                for (const TextEncoding encoding : {Encodings::MacRoman, Encodings::WindowsLatin1,
                                                     Encodings::ISOLatin1, Encodings::UTF32}) {
                    if (text.ConvertEncoding(encoding).ConvertEncoding(Encodings::UTF8).LenB() != text.LenB()) {
                        std::abort();
                    }
                }
                ++passes;
                YieldToNextThread();
            }
        });
    }
    while (passes < 100) Pause(1);
    return 0;
}

int ExitInThread() {
    Start([](Thread& self) { self.Sleep(60000); });
    Start([](Thread&) {
        Pause(50);
        std::exit(0);
    });
    Pause(30000);
    return 2;  // the exit never came
}

int KillAllInThread() {
    auto sleeper = Start([](Thread& self) { self.Sleep(60000); });
    std::atomic<bool> allEnded{false};
    auto killer = Start([&allEnded](Thread&) {
        Pause(50);
        allEnded = Thread::KillAll(10000);
    });
    if (!killer->WaitUntilDone(15000)) return 3;
    return allEnded && sleeper->State() == Thread::ThreadState::NotRunning ? 0 : 4;
}

int Fifo() {
    char folder[] = "/tmp/thread-exit-probe-XXXXXX";
    if (!::mkdtemp(folder)) return 5;
    const std::string path = std::string(folder) + "/fifo";
    if (::mkfifo(path.c_str(), 0600) != 0) return 6;
    // A writer that never writes: the reader's open succeeds and its read blocks.
    const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (writer < 0) return 7;
    Start([path](Thread&) {
        auto stream = TextInputStream::Open(GetFolderItem(String(path)));
        if (stream.IsNil()) std::abort();
        reading = true;
        stream->ReadAll();
    });
    while (!reading) Pause(1);
    Pause(100);
    ::unlink(path.c_str());
    ::rmdir(folder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string way = argc > 1 ? argv[1] : "";
    if (way == "convert") return Convert();
    if (way == "exit-in-thread") return ExitInThread();
    if (way == "killall-in-thread") return KillAllInThread();
    if (way == "fifo") return Fifo();
    std::fprintf(stderr, "usage: %s convert|exit-in-thread|killall-in-thread|fifo\n", argv[0]);
    return 64;
}
