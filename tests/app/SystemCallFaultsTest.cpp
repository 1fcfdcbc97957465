// Tables of system calls that fail or are interrupted, one at a time, at
// the first and at the last of their calls on each writer's road, and of
// thread and process creation refused where the library starts them. A
// write ends with the new file whole, or the old one whole and the failure
// reported, and nothing of its own left behind; EINTR and a short count are
// never failures; a start that is refused leaves nothing saying it runs.
// The readers of a file a caller names wait on no FIFO in its place and
// read the file whole, or nothing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/MeshFiles.h"
#include "cocoa/services/AVAsset.h"
#include "cocoa/services/NSSpeechSynthesizer.h"
#include "cocoa/system/NSBundle.h"
#include "cocoa/system/NSError.h"
#include "cocoa/system/NSFileWrapper.h"
#include "cocoa/system/NSURL.h"
#include "framework/core/Exceptions.h"
#include "framework/gui/PasteboardServices.h"
#include "framework/system/FolderItem.h"
#include "framework/system/Shell.h"
#include "framework/system/TextStreams.h"
#include "framework/system/Thread.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/cg/CoreGraphics.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/MediaFiles.h"
#include "support/OtherUser.h"
#include "support/RunLoopUntil.h"
#include "support/SystemCallFaults.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {
namespace {

namespace faults = testsupport::faults;
using faults::Fault;
using faults::Kind;
using framework::FolderItem;
using framework::New;
using framework::String;
using testsupport::TempFolder;

// Numbered lines of `word` up to `size` bytes.
std::string Lines(const std::string& word, size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) text += word + " " + std::to_string(i) + "\n";
    return text;
}

// Old longer than new, so that a write in place that is not cut shows the
// old tail; the new text spans more than one buffer of every writer.
const std::string& NewText() {
    static const std::string text = Lines("new line", 1'500'000);
    return text;
}
const std::string& OldText() {
    static const std::string text = Lines("old", 2'000'000);
    return text;
}

Fault Make(const std::string& call, int nth, Kind kind, int error, bool fromThenOn = false) {
    Fault fault;
    fault.call = call;
    fault.nth = nth;
    fault.kind = kind;
    fault.error = error;
    fault.fromThenOn = fromThenOn;
    return fault;
}

std::vector<std::string> Names(const std::string& folder, const std::string& holding = "") {
    std::vector<std::string> names;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
        const std::string name = entry.path().filename().string();
        if (name.find(holding) != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Join(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

// What a writer's road did under the faults.
struct Written {
    bool reported = false;  // the failure was reported
    std::string kept;       // the file that keeps the new text, if any
};

// The writers' roads: each sets up its scene in `folder` (the target is
// `folder`/target.3dmf, or a package `folder`/out), writes the new content
// and answers what happened. `other` roads run as a second user (root's
// runs), where the folder forbids the rename.
struct Road {
    const char* name;
    std::vector<const char*> calls;
    bool other;
    bool oldExists;
    std::function<Written(const std::string& target)> write;
};

Written WriteText(const std::string& target, framework::FileKinds kinds = framework::FileKinds::RegularFiles) {
    Written written;
    const auto stream = framework::TextOutputStream::Create(New<FolderItem>(target), kinds);
    if (stream.IsNil()) return {true, ""};
    try {
        stream->Write(String(NewText(), framework::Encodings::None));
        stream->Close();
    } catch (const framework::IOException&) {
        written.reported = true;
        written.kept = stream->KeptTextPath();
    }
    return written;
}

Written DropWrite(const std::string& target) {
    // Meshdrop's road: the 3DMF file beside the dropped one.
    const std::string dropped = target.substr(0, target.size() - std::string("target.3dmf").size()) + "target.x";
    const auto result = app::WriteTDMFFile(New<FolderItem>(dropped), NewText());
    return {result.outcome != app::WriteOutcome::Written, result.keptIn};
}

const std::vector<const char*> kFileCalls = {"open", "write", "fsync", "rename", "close"};
const std::vector<const char*> kInPlaceCalls = {"open",      "write", "pwrite", "fsync",
                                                "ftruncate", "fallocate", "close"};

const std::vector<Road>& Roads() {
    static const std::vector<Road> roads = {
        {"rename", kFileCalls, false, true, [](const std::string& t) { return WriteText(t); }},
        {"rename to a fresh name", kFileCalls, false, false, [](const std::string& t) { return WriteText(t); }},
        {"in place", kInPlaceCalls, true, true, [](const std::string& t) { return WriteText(t); }},
        {"Meshdrop's drop, in place", kInPlaceCalls, true, true, DropWrite},
    };
    return roads;
}

// The faults of a call: interrupted, short, failed.
std::vector<Fault> FaultsOf(const std::string& call) {
    const auto among = [&](std::initializer_list<const char*> calls) {
        return std::any_of(calls.begin(), calls.end(), [&](const char* c) { return call == c; });
    };
    std::vector<Fault> list = {Make(call, 1, Kind::Error, EINTR), Make(call, 1, Kind::Error, EIO)};
    // A full disk meets what makes or grows a file, not what reads, removes
    // or connects.
    if (!among({"unlink", "read", "pread", "opendir", "readdir", "connect"})) {
        list.push_back(Make(call, 1, Kind::Error, ENOSPC));
    }
    if (among({"write", "pwrite", "read", "pread"})) list.push_back(Make(call, 1, Kind::Short, 0));
    return list;
}

std::string Describe(const std::vector<Fault>& list) {
    std::string out;
    for (const Fault& f : list) {
        out += (out.empty() ? "" : " + ") + f.call + " #" + std::to_string(f.nth) + (f.fromThenOn ? " on" : "") +
               (f.flagsHold == O_TMPFILE ? " (O_TMPFILE)" : "") + " " +
               (f.kind == Kind::Short ? std::string("short") : std::string(strerrorname_np(f.error)));
    }
    return out;
}

// Runs `work` under the faults, with opens counted only for paths that hold
// `opened` ("" for all: a road's own files, not those of the platform's
// objects it makes on the way). Counting (`counts` given), the calls each
// fault saw go there, and "" is answered; else the faults that did not fire.
std::string Under(std::vector<Fault> list, const std::string& opened, std::map<std::string, int>* counts,
                  const std::function<void()>& work) {
    for (Fault& fault : list) {
        if (fault.call == "open" || fault.call == "opendir") fault.pathHolds = opened;
    }
    faults::Arm(list);
    work();
    const auto outcomes = faults::Disarm();
    std::string problems;
    for (size_t i = 0; i < list.size(); ++i) {
        if (counts != nullptr) {
            (*counts)[list[i].call] = outcomes[i].seen;
        } else if (!outcomes[i].fired) {
            problems += list[i].call + " did not fire (" + std::to_string(outcomes[i].seen) + " calls); ";
        }
    }
    return problems;
}

// Interrupted or short only: never a failure.
bool Benign(const std::vector<Fault>& list) {
    return std::all_of(list.begin(), list.end(),
                       [](const Fault& f) { return f.kind == Kind::Short || f.error == EINTR; });
}

// Runs one row of a writer's road; "" when it held, else what went wrong.
// keptExpected: a double fault in place, where the new text is kept aside.
std::string RunWriterRow(const Road& road, const std::vector<Fault>& list, std::map<std::string, int>* counts,
                         bool keptExpected = false) {
    const TempFolder temp;
    ::chmod(temp.Path().c_str(), 0755);
    const std::string folder = temp / "out";
    const std::string target = folder + "/target.3dmf";
    std::filesystem::create_directories(folder);
    if (road.oldExists) temp.Write("out/target.3dmf", OldText());
    temp.Write("out/target.x", "xof 0302txt 0032\n");
    ::chmod(target.c_str(), 0666);
    if (road.other) ::chmod(folder.c_str(), 0555);
    const std::string tmp = std::filesystem::temp_directory_path().string();
    const auto before = Names(tmp, "target.3dmf.");
    const std::function<std::string()> work = [&]() -> std::string {
        faults::Arm(list);
        const Written written = road.write(target);
        const auto outcomes = faults::Disarm();
        if (counts != nullptr) {
            std::string out;
            for (size_t i = 0; i < list.size(); ++i) out += list[i].call + "=" + std::to_string(outcomes[i].seen) + ";";
            return out;
        }
        const std::string now = TempFolder::Read(target);
        const bool exists = ::access(target.c_str(), F_OK) == 0;
        std::string problems;
        const auto problem = [&](const std::string& text) { problems += (problems.empty() ? "" : "; ") + text; };
        for (size_t i = 0; i < list.size(); ++i) {
            if (!outcomes[i].fired) problem(list[i].call + " did not fire (" + std::to_string(outcomes[i].seen) + " calls)");
        }
        if (Benign(list) && written.reported) problem("an interruption or a short count was reported as a failure");
        if (!written.reported && now != NewText()) problem("success reported, but the file is not the new text");
        if (written.reported && !keptExpected) {
            if (road.oldExists && now != OldText()) {
                problem("failure reported, but the old file is not whole (" + std::to_string(now.size()) + " bytes)");
            }
            if (!road.oldExists && exists) problem("failure reported, but a file stands at the fresh name");
            if (!written.kept.empty()) problem("new text kept aside in " + written.kept);
        }
        if (keptExpected) {
            if (!written.reported) problem("the double fault was not reported");
            if (written.kept.empty()) problem("no file keeps the new text");
            else if (TempFolder::Read(written.kept) != NewText()) problem("the kept file is not the new text");
            // The kept files are the user's now; the test's own clean-up, in
            // the folder that keeps them (the system's own when this user
            // may not write in TMPDIR).
            const std::string keptIn =
                written.kept.empty() ? tmp : std::filesystem::path(written.kept).parent_path().string();
            for (const auto& name : Names(keptIn, "target.3dmf.")) ::unlink((keptIn + "/" + name).c_str());
        }
        const auto beside = Names(folder);
        const std::vector<std::string> expected = exists ? std::vector<std::string>{"target.3dmf", "target.x"}
                                                         : std::vector<std::string>{"target.x"};
        if (beside != expected) problem("beside the target: " + Join(beside));
        return problems;
    };
    const std::string report = road.other ? testsupport::AsOtherUser(work) : work();
    ::chmod(folder.c_str(), 0755);
    if (counts != nullptr) {
        for (size_t at = 0; at < report.size();) {
            const size_t equals = report.find('=', at);
            const size_t end = report.find(';', at);
            (*counts)[report.substr(at, equals - at)] = std::stoi(report.substr(equals + 1, end - equals - 1));
            at = end + 1;
        }
        return "";
    }
    const auto after = Names(tmp, "target.3dmf.");
    if (after != before) return report + (report.empty() ? "" : "; ") + "left in the temporary folder: " + Join(after);
    return report;
}

// A FIFO with a reader: the node road writes through, with no old content.
std::string RunNodeRow(const std::vector<Fault>& list, std::map<std::string, int>* counts) {
    const TempFolder temp;
    const std::string fifo = temp / "pipe";
    if (::mkfifo(fifo.c_str(), 0600) != 0) return "no FIFO";
    const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return "no reader";
    ::fcntl(in, F_SETFL, 0);
    // A writer's end held until the stream is done: without one, a read
    // that came before the stream's open would see the end at once, and
    // the stream would wait for ever on a reader that left.
    const int held = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (held < 0) {
        ::close(in);
        return "no writer's end";
    }
    std::string heard;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) heard.append(buffer, static_cast<size_t>(n));
    });
    Written written;
    std::string problems = Under(list, "", counts, [&] { written = WriteText(fifo, framework::FileKinds::Any); });
    ::close(held);
    reader.join();
    ::close(in);
    if (counts != nullptr) return "";
    if (Benign(list) && written.reported) problems += "an interruption or a short count was reported as a failure; ";
    if (!written.reported && heard != NewText()) problems += "success reported, but the reader did not get the text; ";
    if (Names(temp.Path()) != std::vector<std::string>{"pipe"}) problems += "left: " + Join(Names(temp.Path()));
    return problems;
}

// A folder package written atomically over an older one. keptExpected: a
// double fault where neither the new package nor the old one can be put in
// place; both are then kept, and the error says where.
std::string RunWrapperRow(const std::vector<Fault>& list, std::map<std::string, int>* counts,
                          bool keptExpected = false) {
    const TempFolder temp;
    temp.Write("new/a.txt", NewText());
    temp.Write("new/b.txt", "b\n");
    temp.Write("folder/out/a.txt", OldText());
    temp.Write("folder/out/c.txt", "c\n");
    framework::Ref<Cocoa::NSError> error;
    const auto wrapper = New<Cocoa::NSFileWrapper>(New<Cocoa::NSURL>(String("file://" + (temp / "new"))), 0, error);
    const auto url = New<Cocoa::NSURL>(String("file://" + (temp / "folder/out")));
    bool written = false;
    std::string problems = Under(list, "/folder/", counts, [&] {
        written = wrapper->Write(url, 1 /* atomically */, framework::Ref<Cocoa::NSURL>(), error);
    });
    if (counts != nullptr) return "";
    if (Benign(list) && !written) {
        problems += "an interruption or a short count was reported as a failure; ";
    }
    if (!written && error.IsNil()) problems += "a failure without its error; ";
    if (keptExpected) {
        if (written) return problems + "the double fault was not reported";
        const std::string suggestion = error->LocalizedRecoverySuggestion().ToUTF8();
        const auto quoted = [&](size_t from) {
            const size_t open = suggestion.find('"', from);
            return suggestion.substr(open + 1, suggestion.find('"', open + 1) - open - 1);
        };
        const std::string old = quoted(0);
        const std::string made = quoted(suggestion.find("new one"));
        if (TempFolder::Read(old + "/a.txt") != OldText() || TempFolder::Read(made + "/a.txt") != NewText()) {
            problems += "the error does not say where both packages are kept (" + suggestion + "); ";
        }
        return problems;
    }
    const auto files = Names(temp / "folder/out");
    if (written && (files != std::vector<std::string>{"a.txt", "b.txt"} ||
                    TempFolder::Read(temp / "folder/out/a.txt") != NewText())) {
        problems += "success reported, but the package is not the new one (" + Join(files) + "); ";
    }
    if (!written && (files != std::vector<std::string>{"a.txt", "c.txt"} ||
                     TempFolder::Read(temp / "folder/out/a.txt") != OldText())) {
        problems += "failure reported, but the package is not the old one (" + Join(files) + "); ";
    }
    if (Names(temp / "folder") != std::vector<std::string>{"out"}) problems += "left: " + Join(Names(temp / "folder"));
    return problems;
}

// A folder package read: the whole tree, or nothing and an error; never a
// package with fewer items than the folder holds.
std::string RunWrapperReadRow(const std::vector<Fault>& list, std::map<std::string, int>* counts) {
    const TempFolder temp;
    temp.Write("package/a.txt", NewText());
    temp.Write("package/b.txt", "b\n");
    temp.Write("package/inner/c.txt", "c\n");
    framework::Ref<Cocoa::NSError> error;
    framework::Ref<Cocoa::NSFileWrapper> wrapper;
    std::string problems = Under(list, "/package", counts, [&] {
        wrapper = New<Cocoa::NSFileWrapper>(New<Cocoa::NSURL>(String("file://" + (temp / "package"))), 0, error);
    });
    if (counts != nullptr) return "";
    const bool read = wrapper->id() != nullptr;
    if (Benign(list) && !read) {
        problems += "an interruption or a short count was reported as a failure; ";
    }
    if (!read && error.IsNil()) problems += "a failure without its error; ";
    if (read) {
        using platform::objc::Send;
        using platform::objc::Sel;
        const auto children = wrapper->FileWrappers();
        const auto child = [&](const char* name) {
            return children.IsNil() ? nullptr : children->Value(platform::objc::MakeString(name).Get());
        };
        const id a = child("a.txt");
        const id contents = a == nullptr ? nullptr : Send<id>(a, Sel<"regularFileContents">());
        if (children.IsNil() || children->Count() != 3 || child("inner") == nullptr || contents == nullptr ||
            Send<platform::objc::NSUInteger>(contents, Sel<"length">()) != NewText().size()) {
            problems += "read as a success, but items or bytes are missing; ";
        }
    }
    return problems;
}

// A movie's metadata, with a rate and volumes in its headers that differ
// from the defaults (so that a header left unread shows): all of it, or no
// asset; never a part read as the whole.
std::string MediaSummary(const framework::Ref<Cocoa::AVAsset>& asset) {
    if (asset.IsNil()) return "none";
    std::string summary = "rate " + std::to_string(asset->PreferredRate()) + ", volume " +
                          std::to_string(asset->PreferredVolume()) + ", " +
                          std::to_string(asset->DurationInSeconds()) + " s, " +
                          std::to_string(asset->CommonMetadata().size()) + " items, tracks:";
    for (const auto& track : asset->Tracks()) summary += " " + std::to_string(track->PreferredVolume());
    return summary;
}

std::string RunMediaRow(const std::vector<Fault>& list, std::map<std::string, int>* counts) {
    const TempFolder temp;
    std::string bytes = TempFolder::Read(testsupport::MediaFile("tags.m4a"));
    const size_t mvhd = bytes.find("mvhd");
    const size_t tkhd = bytes.find("tkhd");
    if (mvhd == std::string::npos || tkhd == std::string::npos) return "no movie headers in tags.m4a";
    const auto put = [&](size_t at, uint32_t value, size_t length) {
        for (size_t i = 0; i < length; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (length - 1 - i)));
    };
    put(mvhd + 4 + 20, 0x00018000, 4);  // rate 1.5
    put(mvhd + 4 + 24, 0x0080, 2);      // volume 0.5
    put(tkhd + 4 + 36, 0x0040, 2);      // track volume 0.25
    const std::string path = temp.Write("headers.m4a", bytes);
    const auto open = [&] {
        return Cocoa::AVAsset::AssetWithURL(Cocoa::NSURL::CreateWithFile(New<FolderItem>(path)));
    };
    const std::string whole = MediaSummary(open());
    std::string read;
    std::string problems = Under(list, "headers.m4a", counts, [&] { read = MediaSummary(open()); });
    if (counts != nullptr) return "";
    if (whole == "none" || whole.find("rate 1.5") == std::string::npos) problems += "the clean read: " + whole + "; ";
    if (Benign(list) && read != whole) problems += "interrupted or short, it read " + read + "; ";
    if (!Benign(list) && read != whole && read != "none") {
        problems += "a failed read gave part of the file: " + read + "; ";
    }
    return problems;
}

// A socket stream to a TCP listener on this machine: open once connected,
// and it carries bytes; a refused connect ends in the error status.
std::string RunSocketRow(const std::vector<Fault>& list, std::map<std::string, int>* counts) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) ::close(listener);
        return "no listener";
    }
    // The platform's layout: length, family, port and address as sent.
    UInt8 bytes[16] = {16, AF_INET};
    std::memcpy(bytes + 2, &address.sin_port, 2);
    std::memcpy(bytes + 4, &address.sin_addr, 4);
    const CFDataRef data = CFDataCreate(nullptr, bytes, sizeof bytes);
    const CFSocketSignature signature{AF_INET, SOCK_STREAM, IPPROTO_TCP, data};
    CFReadStreamRef in = nullptr;
    CFWriteStreamRef out = nullptr;
    CFStreamCreatePairWithPeerSocketSignature(nullptr, &signature, &in, &out);
    bool opened = false;
    std::string problems =
        Under(list, "", counts, [&] { opened = out != nullptr && CFWriteStreamOpen(out) && CFReadStreamOpen(in); });
    if (counts == nullptr) {
        if (list[0].error == EINTR && !opened) problems += "an interrupted connect was reported as a failure; ";
        if (list[0].error != EINTR && opened) problems += "a refused connect opened the stream; ";
        if (!opened && CFWriteStreamGetStatus(out) != kCFStreamStatusError) problems += "a failed open not in error; ";
        if (opened) {
            const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            const UInt8 word[] = {'o', 'v', 'e', 'r'};
            char got[8] = {};
            if (CFWriteStreamWrite(out, word, 4) != 4 || peer < 0 || ::read(peer, got, sizeof got) != 4) {
                problems += "no bytes through the opened stream; ";
            }
            if (peer >= 0) ::close(peer);
        }
    }
    if (in != nullptr) CFRelease(in);
    if (out != nullptr) CFRelease(out);
    CFRelease(data);
    ::close(listener);
    return problems;
}

// A program run by the Shell, with more output than one read takes: the
// output whole and its status, or (its start refused) exit code 127 with
// the reason, and no child left either way.
std::string RunShellRow(const std::vector<Fault>& list, std::map<std::string, int>* counts) {
    const auto shell = New<framework::Shell>();
    std::string problems = Under(list, "", counts, [&] {
        shell->Execute(std::vector<String>{"/bin/sh", "-c", "seq 1 100000; exit 3"});
    });
    if (counts != nullptr) return "";
    std::string expected;
    for (int i = 1; i <= 100000; ++i) expected += std::to_string(i) + "\n";
    const bool refused = list[0].call == "posix_spawn";
    if (!refused && (shell->ExitCode() != 3 || shell->Result().ToUTF8() != expected)) {
        problems += "exit code " + std::to_string(shell->ExitCode()) + " with " +
                    std::to_string(shell->Result().ToUTF8().size()) + " bytes of output; ";
    }
    if (refused && (shell->ExitCode() != 127 || shell->ErrorOutput().ToUTF8().find(std::strerror(EAGAIN)) ==
                                                    std::string::npos)) {
        problems += "a refused start gave exit code " + std::to_string(shell->ExitCode()) + " (" +
                    shell->ErrorOutput().ToUTF8() + "); ";
    }
    int status = 0;
    if (::waitpid(-1, &status, WNOHANG) > 0) problems += "a child process was left; ";
    return problems;
}

// The readers of a file that a caller names: a PDF document, a data
// provider, a movie's metadata and a bundle's executable. Each writes its
// file in the folder and answers what it read there ("none" for nothing).
struct Reader {
    const char* name;
    const char* readCall;  // the call its reads of the file make
    std::string file;      // the file read, in the folder
    std::function<void(const TempFolder&)> setUp;
    std::function<std::string(const TempFolder&)> read;
};

CFURLRef FileURL(const std::string& path) {
    const CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    const CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
    CFRelease(text);
    return url;
}

// Three pages after a stream of 100 KiB, so that a read cut short loses
// pages and a read spans more than one buffer.
std::string ThreePagePdf() {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";
    const std::string padding(100 * 1024, 'x');
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>",
        "<< /Length " + std::to_string(padding.size()) + " >>\nstream\n" + padding + "\nendstream",
        page,
        page,
        page,
    };
    std::string pdf = "%PDF-1.4\n";
    std::string table = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t i = 0; i < objects.size(); ++i) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        table += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t start = pdf.size();
    return pdf + table + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

const std::vector<Reader>& Readers() {
    static const std::vector<Reader> readers = {
        {"PDF document", "read", "doc.pdf", [](const TempFolder& t) { t.Write("doc.pdf", ThreePagePdf()); },
         [](const TempFolder& t) -> std::string {
             const CFURLRef url = FileURL(t / "doc.pdf");
             const CGPDFDocumentRef document = CGPDFDocumentCreateWithURL(url);
             CFRelease(url);
             if (document == nullptr) return "none";
             const std::string pages = std::to_string(CGPDFDocumentGetNumberOfPages(document)) + " pages";
             CGPDFDocumentRelease(document);
             return pages;
         }},
        {"data provider", "read", "bytes.bin", [](const TempFolder& t) { t.Write("bytes.bin", NewText()); },
         [](const TempFolder& t) -> std::string {
             const CFURLRef url = FileURL(t / "bytes.bin");
             const CGDataProviderRef provider = CGDataProviderCreateWithURL(url);
             CFRelease(url);
             if (provider == nullptr) return "none";
             const CFDataRef data = CGDataProviderCopyData(provider);
             const std::string bytes(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                                     static_cast<size_t>(CFDataGetLength(data)));
             CFRelease(data);
             CGDataProviderRelease(provider);
             return bytes == NewText() ? "the bytes whole" : std::to_string(bytes.size()) + " bytes";
         }},
        {"movie's metadata", "read", "movie.m4a",
         [](const TempFolder& t) { t.Write("movie.m4a", TempFolder::Read(testsupport::MediaFile("tags.m4a"))); },
         [](const TempFolder& t) {
             return MediaSummary(
                 Cocoa::AVAsset::AssetWithURL(Cocoa::NSURL::CreateWithFile(New<FolderItem>(t / "movie.m4a"))));
         }},
        {"bundle's executable", "pread", "Tool.bundle/Contents/MacOS/Tool",
         [](const TempFolder& t) {
             t.Write("Tool.bundle/Contents/Info.plist",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                     "<key>CFBundleExecutable</key><string>Tool</string></dict></plist>\n");
             t.Write("Tool.bundle/Contents/MacOS/Tool", TempFolder::Read("/proc/self/exe"));
         },
         [](const TempFolder& t) -> std::string {
             const auto bundle = Cocoa::NSBundle::LoadFromPath(String(t / "Tool.bundle"));
             if (bundle.IsNil()) return "no bundle";
             const auto architectures = bundle->ExecutableArchitectures();
             return architectures.empty() ? "none" : std::to_string(architectures.size()) + " architectures";
         }},
    };
    return readers;
}

// What a reader makes of a FIFO without a writer in its file's place. A
// reader that waits in open() for a writer is given one after a while
// (which it never needs when it does not wait), so that the row ends.
std::string FromFifo(const Reader& reader) {
    const TempFolder temp;
    reader.setUp(temp);
    const std::string path = temp / reader.file;
    if (::unlink(path.c_str()) != 0 || ::mkfifo(path.c_str(), 0600) != 0) return "no FIFO";
    std::promise<void> answered;
    std::atomic<bool> waited{false};
    std::thread writer([&, done = answered.get_future()] {
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return;
        waited = true;
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    });
    const std::string read = reader.read(temp);
    answered.set_value();
    writer.join();
    return (waited ? "waited for a writer, then " : "") + read;
}

// A start refused for want of threads or processes, in a process of its
// own where nothing was started yet; "" when nothing says it runs and
// nothing of it is left.
std::string SpeechRefused(int nth) {
    const TempFolder temp;
    const std::string path = temp / "out.aiff";
    const auto synthesizer = New<Cocoa::NSSpeechSynthesizer>();
    // The engine is ready first: what is refused is the speaking thread.
    if (Cocoa::NSSpeechSynthesizer::AvailableVoices().IsNil()) return "no voices";
    faults::Arm({Make("pthread_create", nth, Kind::Error, EAGAIN, true)});
    const bool started = synthesizer->StartSpeakingStringToURL("Refused.", New<Cocoa::NSURL>(String("file://" + path)));
    const auto outcomes = faults::Disarm();
    std::string problems;
    if (!outcomes[0].fired) problems += "no thread was refused; ";
    if (started) problems += "the start answered true; ";
    if (synthesizer->IsSpeaking()) problems += "IsSpeaking stays true; ";
    if (Cocoa::NSSpeechSynthesizer::IsAnyApplicationSpeaking()) problems += "IsAnyApplicationSpeaking stays true; ";
    if (!Names(temp.Path()).empty()) problems += "left: " + Join(Names(temp.Path())) + "; ";
    // Once threads may be made again, speech runs.
    bool ended = false;
    synthesizer->events.FinishedSpeaking = [&](bool) { ended = true; };
    if (!synthesizer->StartSpeakingStringToURL("Again.", New<Cocoa::NSURL>(String("file://" + path)))) {
        problems += "no speech after the refusal; ";
    } else if (!testsupport::RunLoopUntil([&] { return ended; }, 20) || ::access(path.c_str(), F_OK) != 0) {
        problems += "the speech after the refusal did not end with its file; ";
    }
    return problems;
}

std::string ThreadRefused() {
    const auto thread = New<framework::Thread>();
    std::atomic<bool> ran{false};
    thread->SetRunHandler([&](framework::Thread&) { ran = true; });
    faults::Arm({Make("pthread_create", 1, Kind::Error, EAGAIN, true)});
    bool refused = false;
    try {
        thread->Run();
    } catch (const framework::UnsupportedOperationException&) {
        refused = true;
    }
    faults::Disarm();
    std::string problems;
    if (!refused) problems += "the refused start raised nothing; ";
    if (thread->State() != framework::Thread::ThreadState::NotRunning) problems += "the thread says it runs; ";
    // No entry of the refused start is waited for.
    if (!framework::Thread::KillAll(2000)) problems += "KillAll waits for a thread that never ran; ";
    thread->Run();
    if (!testsupport::RunLoopUntil([&] { return ran.load(); }, 10)) problems += "no run after the refusal; ";
    return problems;
}

std::string ClipboardBridgeRefused() {
    {
        // The board's mark of a pasteboard server started without a display,
        // which then wants a bridge: the road that starts processes.
        using platform::objc::CachedClass;
        using platform::objc::Sel;
        using platform::objc::Send;
        const platform::objc::AutoreleasePool pool;
        const auto name = platform::objc::MakeString("HostbindClipboardBridged");
        const auto type = platform::objc::MakeString("HostbindServerWithoutDisplay");
        const id board = Send<id(id)>(CachedClass<"NSPasteboard">(), Sel<"pasteboardWithName:">(), name.Get());
        const id types = Send<id(id)>(CachedClass<"NSArray">(), Sel<"arrayWithObject:">(), type.Get());
        if (board == nullptr) return "no pasteboard server";
        Send<platform::objc::NSInteger(id, id)>(board, Sel<"declareTypes:owner:">(), types, nullptr);
    }
    faults::Arm({Make("posix_spawn", 1, Kind::Error, EAGAIN, true)});
    framework::appkit::StartPasteboardServices();
    const auto outcomes = faults::Disarm();
    std::string problems;
    if (!outcomes[0].fired) problems += "no process was refused; ";
    int status = 0;
    if (::waitpid(-1, &status, WNOHANG) > 0) problems += "a child process was left; ";
    return problems;
}

}  // namespace

// The readers of a file a caller names: a FIFO in the file's place is
// refused at once, never waited on; an interrupted or short call reads the
// file whole; a failed read reads nothing (or, where the reader needed no
// more, the whole), never a part as the whole.
TEST(SystemCallFaults, ReadersOfAFileWaitOnNothingAndReadItWhole) {
    for (const Reader& reader : Readers()) {
        SCOPED_TRACE(reader.name);
        const TempFolder temp;
        reader.setUp(temp);
        const std::string whole = reader.read(temp);
        ASSERT_NE(whole, "none");
        EXPECT_EQ(FromFifo(reader), "none");
        std::map<std::string, int> counts;
        Under({Make(reader.readCall, 1 << 30, Kind::Error, EIO)}, "", &counts, [&] { reader.read(temp); });
        const int reads = counts[reader.readCall];
        if (reads == 0) {
            ADD_FAILURE() << "its reads make no " << reader.readCall;
            continue;
        }
        std::vector<std::vector<Fault>> rows = {{Make("open", 1, Kind::Error, EINTR)}};
        for (const int nth : {1, reads}) {
            for (Fault fault : FaultsOf(reader.readCall)) {
                fault.nth = nth;
                rows.push_back({fault});
            }
            if (reads == 1) break;
        }
        for (const std::vector<Fault>& row : rows) {
            SCOPED_TRACE(Describe(row));
            std::string read;
            std::string problems = Under(row, reader.file, nullptr, [&] { read = reader.read(temp); });
            if (Benign(row) && read != whole) problems += "interrupted or short, it read " + read + "; ";
            if (!Benign(row) && read != whole && read != "none") problems += "a failed read gave " + read + "; ";
            EXPECT_EQ(problems, "");
        }
    }
}

TEST(SystemCallFaults, NothingTornNothingLeftNothingStuck) {
    // Thread and process creation refused, each in a fresh process of its
    // own (nothing was started there yet), first: a child re-runs the test
    // only up to its row.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Start {
        const char* name;
        std::function<std::string()> run;
    };
    const Start starts[] = {
        {"speech into a file, its worker refused", [] { return SpeechRefused(1); }},
        {"a framework thread", ThreadRefused},
        {"the clipboard bridge and its pasteboard server", ClipboardBridgeRefused},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        EXPECT_EXIT(
            {
                const std::string problems = start.run();
                std::fprintf(stderr, "%s\n", problems.c_str());
                std::_Exit(problems.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }

    // The writers' rows: every fault of every call a road makes, at the
    // first and at the last of those calls (as many as a clean run makes).
    struct Row {
        std::string road;
        std::vector<Fault> faults;
        bool keptExpected = false;
    };
    std::vector<Row> rows;
    const auto addRows = [&](const std::string& road, const std::vector<const char*>& calls,
                             const std::function<int(const char*)>& countOf) {
        for (const char* call : calls) {
            const int count = countOf(call);
            ASSERT_GT(count, 0) << road << " makes no " << call;
            for (Fault fault : FaultsOf(call)) {
                for (const int nth : {1, count}) {
                    fault.nth = nth;
                    rows.push_back({road, {fault}});
                    if (count == 1) break;
                }
            }
        }
    };
    // How many calls of `call` a clean run of a road makes.
    const auto counted = [](std::string (*run)(const std::vector<Fault>&, std::map<std::string, int>*)) {
        return [run](const char* call) {
            std::map<std::string, int> counts;
            run({Make(call, 1 << 30, Kind::Error, EIO)}, &counts);
            return counts[call];
        };
    };
    for (const Road& road : Roads()) {
        std::vector<Fault> counting;
        for (const char* call : road.calls) counting.push_back(Make(call, 1 << 30, Kind::Error, EIO));
        std::map<std::string, int> counts;
        ASSERT_EQ(RunWriterRow(road, counting, &counts), "") << road.name;
        addRows(road.name, road.calls, [&](const char* call) { return counts[call]; });
    }
    // Two faults in place: the copy fails halfway and so does the putting
    // back of the old content; the new text is then kept, and named.
    for (const char* road : {"in place", "Meshdrop's drop, in place"}) {
        rows.push_back({road, {Make("pwrite", 1, Kind::Error, ENOSPC), Make("pwrite", 2, Kind::Error, EIO)}, true});
        rows.push_back({road, {Make("ftruncate", 1, Kind::Error, EIO), Make("ftruncate", 2, Kind::Error, EIO)}, true});
    }
    // A temporary folder whose file system makes no file of no name
    // (O_TMPFILE refused, as on some network file systems): the files are
    // made and unlinked at once, and a double fault names copies of them.
    Fault noUnnamed = Make("open", 1, Kind::Error, EOPNOTSUPP, true);
    noUnnamed.flagsHold = O_TMPFILE;
    for (const char* road : {"in place", "Meshdrop's drop, in place"}) {
        rows.push_back({road, {noUnnamed}});
        rows.push_back({road, {noUnnamed, Make("pwrite", 1, Kind::Error, ENOSPC), Make("pwrite", 2, Kind::Error, EIO)},
                        true});
    }
    // A rename allowed when the stream was made and refused at its close,
    // then a full disk in the copy in place that follows.
    rows.push_back({"rename", {Make("rename", 1, Kind::Error, EIO), Make("pwrite", 1, Kind::Error, ENOSPC)}});
    addRows("node", {"open", "write", "close"}, counted(RunNodeRow));
    // The package. Under the target's folder, its write opens the files it
    // makes in its scratch folder, and last the scratch folder itself, to
    // remove it after the swap (the rest of the removal opens by relative
    // names): a failure there, or of the removal's unlinks, still ends in the
    // new package and no scratch folder beside it.
    addRows("package", {"open", "write", "fsync", "rename", "close", "unlink"},
            counted([](const std::vector<Fault>& list, std::map<std::string, int>* counts) {
                return RunWrapperRow(list, counts);
            }));
    // The new package cannot take the old one's place (after the old one was
    // moved aside), nor can the old one go back: both are kept, and named.
    rows.push_back({"package", {Make("rename", 3, Kind::Error, EIO), Make("rename", 4, Kind::Error, EIO)}, true});
    // Reading a package: files and folders.
    addRows("package read", {"open", "read", "opendir", "readdir"}, counted(RunWrapperReadRow));
    // Reading a movie's metadata: the demuxer's reads and the header walk's.
    addRows("media", {"open", "read", "pread"}, counted(RunMediaRow));
    addRows("socket stream", {"connect"}, counted(RunSocketRow));
    // The Shell's reads of its pipes, interrupted or short (at the first and
    // the second: how many there are depends on the program's pace); and its
    // start refused, as under a limit of processes.
    for (const int nth : {1, 2}) {
        rows.push_back({"shell", {Make("read", nth, Kind::Error, EINTR)}});
        rows.push_back({"shell", {Make("read", nth, Kind::Short, 0)}});
    }
    rows.push_back({"shell", {Make("posix_spawn", 1, Kind::Error, EAGAIN, true)}});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.road + ": " + Describe(row.faults));
        std::string problems;
        if (row.road == "node") {
            problems = RunNodeRow(row.faults, nullptr);
        } else if (row.road == "package") {
            problems = RunWrapperRow(row.faults, nullptr, row.keptExpected);
        } else if (row.road == "package read") {
            problems = RunWrapperReadRow(row.faults, nullptr);
        } else if (row.road == "media") {
            problems = RunMediaRow(row.faults, nullptr);
        } else if (row.road == "socket stream") {
            problems = RunSocketRow(row.faults, nullptr);
        } else if (row.road == "shell") {
            problems = RunShellRow(row.faults, nullptr);
        } else {
            const Road& road = *std::find_if(Roads().begin(), Roads().end(),
                                             [&](const Road& r) { return r.name == row.road; });
            problems = RunWriterRow(road, row.faults, nullptr, row.keptExpected);
        }
        EXPECT_EQ(problems, "");
    }
}

}  // namespace HOSTBIND_TEST_UNIT
