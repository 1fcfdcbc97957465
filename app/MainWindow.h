// The application's working window: a status line and the vertex and face
// lists of the last conversion. A .x file dropped on it is converted into a
// .3dmf file beside it.
#pragma once

#include "framework/gui/DragItem.h"
#include "framework/gui/GroupBox.h"
#include "framework/gui/Label.h"
#include "framework/gui/Listbox.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/gui/Window.h"

namespace app {

class MainWindow : public framework::Window {
public:
    MainWindow();

    // The one open main window, made (invisible) when none is open.
    static framework::Ref<MainWindow> Instance();

    framework::Ref<framework::Label> MainLabel() const;
    framework::Ref<framework::GroupBox> VerticesGroupBox() const;
    framework::Ref<framework::Listbox> VerticesListBox() const;
    framework::Ref<framework::GroupBox> FacesGroupBox() const;
    framework::Ref<framework::Listbox> FacesListBox() const;

    void Event_Open() override;
    void Event_Moved() override;
    bool Event_CancelClose(bool appQuitting) override;
    void Event_DropObject(const framework::Ref<framework::DragItem>& obj, int action) override;

    // The window's texts in the user's language (language "": the current one).
    static framework::String MainLabelText(const framework::String& language = "");
    static framework::String VerticesGroupBoxCaption(const framework::String& language = "");
    static framework::String FacesGroupBoxCaption(const framework::String& language = "");
    static framework::String ConvertingFileMessage(const framework::String& language = "");
    static framework::String VerticesFoundMessage(const framework::String& language = "");
    static framework::String FacesFoundMessage(const framework::String& language = "");
    static framework::String FileCreatedMessage(const framework::String& language = "");
    static framework::String FacesNotProcessedMessage(const framework::String& language = "");
    static framework::String FileNotCreatedMessage(const framework::String& language = "");
    static framework::String File3DMFNotCreatedMessage(const framework::String& language = "");
    // Said after FileNotCreatedMessage when the text could not be put in
    // place: %FILENAME% is the file that keeps it.
    static framework::String TextKeptMessage(const framework::String& language = "");
    static framework::String FileNotOpenedMessage(const framework::String& language = "");
    static framework::String FileDroppedNotExistMessage(const framework::String& language = "");
    static framework::String NoMeshFoundMessage(const framework::String& language = "");

private:
    void CreateControls();
    // Shows the text in the label and in a message box.
    void Report(const framework::String& text);
    void WriteTDMF(const framework::Ref<framework::FolderItem>& dropped);

    bool isOpening_ = false;
};

}  // namespace app
