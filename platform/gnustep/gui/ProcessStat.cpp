/*
 * Reads one process's stat line from /proc and picks out its state, processor times and start time
 * by their position.
 */
#include "platform/gnustep/gui/ProcessStat.h"

#include <fstream>
#include <sstream>
#include <string>

namespace platform::gnustep::gui {

std::optional<ProcessStat> ReadProcessStat(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    // The command name may hold blanks and parentheses: fields follow the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    ProcessStat stat;
    std::string skipped;
    if (!(fields >> stat.state)) return std::nullopt;
    // The state was field 3, so this skips 4 to 13 to reach the user and system ticks at 14 and
    // 15.
    for (int field = 4; field < 14; ++field) fields >> skipped;
    fields >> stat.userTicks >> stat.systemTicks;
    for (int field = 16; field < 22; ++field) fields >> skipped;
    // A failed stream stays failed, so this check also catches missing tick fields.
    if (!(fields >> stat.start)) return std::nullopt;
    return stat;
}

}  // namespace platform::gnustep::gui
