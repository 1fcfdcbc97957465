#include "shell/CommonPreferencesModule.h"

#include "framework/system/TextStreams.h"
#include "framework/system/Thread.h"

namespace shell::CommonPreferencesModule {

framework::Ref<framework::Dictionary> dictionary_;
bool isFileLoaded_ = false;

namespace {

bool Lookup(const framework::String& name, framework::String& value) {
    if (dictionary_.IsNil() || !dictionary_->HasKey(name)) return false;
    value = dictionary_->Value(name).StringValue();
    return true;
}

}  // namespace

void loadFile(const framework::Ref<framework::FolderItem>& file) {
    isFileLoaded_ = false;
    if (file.IsNil() || !file->Exists()) return;
    // A FIFO or a device in the file's place counts as no file: reading it
    // would wait for a writer, or never end.
    const auto stream = framework::TextInputStream::Open(file, framework::FileKinds::RegularFiles);
    if (stream.IsNil()) return;
    if (dictionary_.IsNil()) dictionary_ = framework::New<framework::Dictionary>();
    const framework::String separator(" = ");
    while (!stream->EndOfFile()) {
        const framework::String line = stream->ReadLine();
        // A line without the separator names no key the application reads;
        // it is passed over rather than stored under a made-up key.
        if (!line.IsEmpty() && line.LeftB(1).Bytes() != "#") {
            const size_t at = line.InStrB(separator);
            if (at > 0) {
                const framework::String key = line.LeftB(at - 1).Trim();
                const framework::String value = line.MidB(at + separator.LenB()).Trim();
                dictionary_->Value(key, value);
            }
        }
        framework::YieldToNextThread();
    }
    isFileLoaded_ = true;
    stream->Close();
}

bool isValueOfVariableDefined(const framework::String& name) {
    framework::String value;
    return Lookup(name, value) && !value.IsEmpty();
}

framework::String getStringOfVariable(const framework::String& name) {
    framework::String value;
    return Lookup(name, value) ? value : framework::String();
}

bool getBooleanOfVariable(const framework::String& name) {
    framework::String value;
    return Lookup(name, value) && value == framework::String("True");
}

framework::String getStringFromBoolean(bool value) { return value ? "True" : "False"; }

double getDoubleOfVariable(const framework::String& name) {
    framework::String value;
    return Lookup(name, value) ? value.Val() : 0.0;
}

int64_t getIntegerOfVariable(const framework::String& name) {
    framework::String value;
    return Lookup(name, value) ? value.ValInteger() : 0;
}

}  // namespace shell::CommonPreferencesModule
