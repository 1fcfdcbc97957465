#include "shell/PreferencesModule.h"

#include "shell/AppServices.h"
#include "framework/system/FolderItem.h"
#include "framework/system/TextStreams.h"
#include "shell/CommonPreferencesModule.h"

namespace shell::PreferencesModule {

int64_t mainWindowLeft_ = 0;
int64_t mainWindowTop_ = 0;
bool checkForUpdate_ = false;
bool resetPreferences_ = false;

namespace {

namespace common = CommonPreferencesModule;

const char* const kNoFolder = "The \"Preferences\" folder does not exist.";
const char* const kNoFile = "The preferences file does not exist.";
const char* const kNotRead = "The preferences file could not be read.";
const char* const kNotCreated = "The preferences file could not be created.";

void Show(const char* message) { Services()->displayMessage(message); }

int64_t PositionOf(const char* key) {
    return common::isValueOfVariableDefined(key) ? common::getIntegerOfVariable(key) : -1;
}

}  // namespace

void loadPreferences() {
    const auto app = Services();
    const auto folder = framework::SpecialFolder::Preferences();
    bool readable = true;
    if (folder.IsNil()) {
        Show(kNoFolder);
    } else {
        try {
            common::loadFile(folder->Child(app->getName()));
        } catch (const framework::IOException&) {
            // A file that breaks off while it is read must not stop the launch:
            // say so and go on with the defaults.
            readable = false;
            Show(kNotRead);
        }
    }
    if (!readable) {
        mainWindowLeft_ = -1;
        mainWindowTop_ = -1;
        checkForUpdate_ = false;
        return;
    }
    mainWindowLeft_ = PositionOf("MAINWINDOWLEFT");
    mainWindowTop_ = PositionOf("MAINWINDOWTOP");
    checkForUpdate_ = common::isValueOfVariableDefined("CHECKFORUPDATE") && common::getBooleanOfVariable("CHECKFORUPDATE");
}

void savePreferences() {
    const auto app = Services();
    const auto folder = framework::SpecialFolder::Preferences();
    if (folder.IsNil()) {
        Show(kNoFolder);
        return;
    }
    const auto file = folder->Child(app->getName());
    if (file.IsNil()) {
        Show(kNoFile);
        return;
    }
    if (resetPreferences_) {
        // The name goes: a link in the file's place, never what it names
        // (another file, or a device for a process of root's).
        folder->TrueChild(app->getName())->Delete();
        return;
    }
    // The stream writes beside the file and replaces it only once the whole
    // text is on disk, so a failure keeps the old preferences. A FIFO or a
    // device in the file's place is neither written through nor replaced.
    const auto stream = framework::TextOutputStream::Create(file, framework::FileKinds::RegularFiles);
    if (stream.IsNil()) {
        Show(kNotCreated);
        return;
    }
    try {
        stream->WriteLine("APPLICATIONNAME = " + app->getName());
        stream->WriteLine("APPLICATIONVERSION = " + framework::Str(app->MajorVersion()) + "." +
                          framework::Str(app->MinorVersion()));
        stream->WriteLine("MAINWINDOWLEFT = " + framework::Str(mainWindowLeft_));
        stream->WriteLine("MAINWINDOWTOP = " + framework::Str(mainWindowTop_));
        stream->WriteLine("CHECKFORUPDATE = " + common::getStringFromBoolean(checkForUpdate_));
        stream->Flush();
        stream->Close();
    } catch (const framework::IOException&) {
        // Should the old file be torn and not put back, the text is kept
        // elsewhere: the message says where.
        const std::string kept = stream->KeptTextPath();
        if (kept.empty()) {
            Show(kNotCreated);
        } else {
            Services()->displayMessage(framework::String(kNotCreated) + " Its text is kept in \"" + framework::String(kept) + "\".");
        }
    }
}

}  // namespace shell::PreferencesModule
