/*
 * Builds a fixed-size window and runs a whole conversion inside its drop handler: check the item,
 * read the file, find the mesh, fill two lists, write the result. The lists are more than a
 * display, because WriteTDMF builds the output from their rows, so they must hold the rows of the
 * current mesh and no others when it runs. The window's position is shared with the preferences
 * module, read on opening and stored again on later moves. Closing the window is turned into
 * quitting the application, whose quitting flag decides whether a close goes through.
 */
#include "app/MainWindow.h"

#include <optional>
#include <string>

#include "app/App.h"
#include "app/MeshFiles.h"
#include "app/MeshReader.h"
#include "app/TDMFWriter.h"
#include "app/FileTypes.h"
#include "framework/gui/Bundle.h"
#include "framework/system/Thread.h"
#include "shell/PreferencesModule.h"

namespace app {

using framework::Ref;
using framework::String;

namespace {

// Minimum and maximum are equal, which pins the size at 320 by 330; the fixed control positions
// below count on that. The window starts hidden, and the application shows it once the preferences
// are loaded.
framework::WindowSettings Layout() {
    framework::WindowSettings s;
    s.Width = 320;
    s.Height = 330;
    s.MinWidth = s.MaxWidth = 320;
    s.MinHeight = s.MaxHeight = 330;
    s.Frame = framework::WindowSettings::Document;
    s.CloseButton = true;
    s.MinimizeButton = true;
    s.MaximizeButton = false;
    s.FullScreenButton = false;
    s.Resizeable = false;
    s.LiveResize = false;
    s.Title = "";
    s.Placement = framework::WindowSettings::DefaultPlacement;
    s.Visible = false;
    s.HasBackColor = false;
    return s;
}

// The lookup key is the window's prefix plus the name, for example "MainWindow.FacesFoundMessage".
String Text(const char* name, const char* english, const String& language) {
    return framework::LocalizedString(String("MainWindow.") + name, english, language);
}

// Slept three times in a drop that gets as far as writing, so even a tiny mesh takes about three
// seconds.
constexpr int64_t kPauseMilliseconds = 1000;

}  // namespace

// The method's own name becomes part of the lookup key, so renaming a method also changes the key
// under which its translations are sought.
#define MAINWINDOW_TEXT(Name, English) \
    String MainWindow::Name(const String& language) { return Text(#Name, English, language); }
MAINWINDOW_TEXT(MainLabelText, "Drop a Direct3D X file in the window to convert it...")
MAINWINDOW_TEXT(VerticesGroupBoxCaption, "Vertices")
MAINWINDOW_TEXT(FacesGroupBoxCaption, "Faces")
MAINWINDOW_TEXT(ConvertingFileMessage, "Conversion the \"%FILENAME%\" file in progress...")
MAINWINDOW_TEXT(VerticesFoundMessage, "%NUMBER% vertices found")
MAINWINDOW_TEXT(FacesFoundMessage, "%NUMBER% faces found")
MAINWINDOW_TEXT(FileCreatedMessage, "The \"%FILENAME%\" file has been successfuly created.")
MAINWINDOW_TEXT(FacesNotProcessedMessage,
                "Faces with %NUMBER% vertices are not processed. The resulting 3DMF file might be corrupted.")
MAINWINDOW_TEXT(FileNotCreatedMessage, "The \"%FILENAME%\" file could not be created.")
MAINWINDOW_TEXT(File3DMFNotCreatedMessage, "The 3DMF file could not be created.")
MAINWINDOW_TEXT(TextKeptMessage, "Its text is kept in \"%FILENAME%\".")
MAINWINDOW_TEXT(FileNotOpenedMessage, "The \"%FILENAME%\" file could not be opened.")
MAINWINDOW_TEXT(FileDroppedNotExistMessage, "The dropped file does not exist.")
MAINWINDOW_TEXT(NoMeshFoundMessage, "No mesh could be read from the \"%FILENAME%\" file.")
#undef MAINWINDOW_TEXT

MainWindow::MainWindow() : framework::Window(Layout()) { CreateControls(); }

Ref<MainWindow> MainWindow::Instance() { return framework::Window::ImplicitInstance<MainWindow>(); }

void MainWindow::CreateControls() {
    // Window coordinates, also for the lists inside the group boxes; all
    // controls keep to the top and left edges.
    auto place = [](const Ref<framework::Control>& c, int left, int top, int width, int height, double textSize,
                    int tabIndex) {
        c->SetBounds(left, top, width, height);
        c->SetTextFont("System");
        c->SetTextSize(textSize);
        c->SetLocks(true, true, false, false);
        c->SetTabIndex(tabIndex);
    };

    const auto label = AddControl<framework::Label>("MainLabel");
    label->SetText(MainLabelText());
    label->SetMultiline(true);
    label->SetSelectable(false);
    label->SetTransparent(false);
    label->SetTextAlign(framework::Label::AlignLeft);
    label->SetTextColor(framework::Color(0, 0, 0));
    place(label, 10, 10, 300, 30, 12, 0);

    // Each box is made before its list, which takes it as parent. The box spans 50 to 180 from the
    // top and its list 70 to 170, leaving 20 above for the caption and 10 below; the faces pair
    // repeats this 140 lower.
    const auto vertices = AddControl<framework::GroupBox>("VerticesGroupBox");
    vertices->SetCaption(VerticesGroupBoxCaption());
    place(vertices, 10, 50, 300, 130, 12, 1);
    place(AddControl<framework::Listbox>("VerticesListBox", vertices), 20, 70, 280, 100, 10, 0);

    const auto faces = AddControl<framework::GroupBox>("FacesGroupBox");
    faces->SetCaption(FacesGroupBoxCaption());
    place(faces, 10, 190, 300, 130, 12, 2);
    place(AddControl<framework::Listbox>("FacesListBox", faces), 20, 210, 280, 100, 10, 0);
}

// These accessors find the controls by the names given in CreateControls, so a name must change in
// both places together.
Ref<framework::Label> MainWindow::MainLabel() const { return ControlAs<framework::Label>("MainLabel"); }
Ref<framework::GroupBox> MainWindow::VerticesGroupBox() const {
    return ControlAs<framework::GroupBox>("VerticesGroupBox");
}
Ref<framework::Listbox> MainWindow::VerticesListBox() const { return ControlAs<framework::Listbox>("VerticesListBox"); }
Ref<framework::GroupBox> MainWindow::FacesGroupBox() const { return ControlAs<framework::GroupBox>("FacesGroupBox"); }
Ref<framework::Listbox> MainWindow::FacesListBox() const { return ControlAs<framework::Listbox>("FacesListBox"); }

void MainWindow::Event_Open() {
    // Holds off Event_Moved while the saved position is applied. If setting the left edge raised
    // that event unguarded, the default top would overwrite the saved one before it is read below.
    isOpening_ = true;
    SetTitle(App::Instance()->getName());
    // A negative saved value leaves that edge at the default placement; 0 counts as a real
    // position. The two edges are judged separately.
    if (shell::PreferencesModule::mainWindowLeft_ >= 0) SetLeft(static_cast<int>(shell::PreferencesModule::mainWindowLeft_));
    if (shell::PreferencesModule::mainWindowTop_ >= 0) SetTop(static_cast<int>(shell::PreferencesModule::mainWindowTop_));
    // Every file is passed to the drop handler, which converts .x texts; the
    // document type names what the application writes.
    AcceptFileDrop(FileTypes::All());
    SetFocus();
    isOpening_ = false;
}

// Only the values in memory change here; the application saves the preferences after it has closed
// the window.
void MainWindow::Event_Moved() {
    if (isOpening_) return;
    shell::PreferencesModule::mainWindowLeft_ = Left();
    shell::PreferencesModule::mainWindowTop_ = Top();
}

// A close while the application is not quitting is refused and becomes a quit. quitApplication
// sets the flag before it calls Quit, so a close request that comes during the quit finds it set
// and passes.
bool MainWindow::Event_CancelClose(bool) {
    const auto app = App::Instance();
    if (!app->isQuitting()) {
        app->quitApplication();
        return true;
    }
    return false;
}

// The label is set before the modal box opens, so the sentence stays in the window after the box
// is dismissed.
void MainWindow::Report(const String& text) {
    MainLabel()->SetText(text);
    App::Instance()->displayMessage(MainLabel()->Text());
}

// Runs from start to end in one call, and each failed check reports and returns before anything is
// written. A bad item in step 1 leaves the previous conversion on view; a failure in step 3 or 4
// leaves both lists empty.
void MainWindow::Event_DropObject(const Ref<framework::DragItem>& obj, int) {
    // 1. The first dropped item must be an existing file.
    if (obj.IsNil() || !obj->FolderItemAvailable() || obj->FolderItem().IsNil() || !obj->FolderItem()->Exists()) {
        Report(FileDroppedNotExistMessage());
        return;
    }
    const Ref<framework::FolderItem> file = obj->FolderItem();
    const String fileName = file->Name();

    // 2. Prepare the window.
    MainLabel()->SetText(ConvertingFileMessage().Replace("%FILENAME%", fileName));
    VerticesGroupBox()->SetCaption(VerticesGroupBoxCaption());
    // Rows left from an earlier drop would end up in the new file, since the output is built from
    // the lists.
    VerticesListBox()->DeleteAllRows();
    FacesGroupBox()->SetCaption(FacesGroupBoxCaption());
    FacesListBox()->DeleteAllRows();
    // Drawn now, because the pause and the work below keep this handler from returning to the
    // event loop.
    Refresh();
    framework::Application::SleepCurrentThread(kPauseMilliseconds);

    // 3 and 4. Read the file and find its mesh.
    std::optional<std::string> text = ReadMeshFile(file);
    // An empty regular file is not caught here: it gives an empty string and goes on to the mesh
    // check.
    if (!text) {
        Report(FileNotOpenedMessage().Replace("%FILENAME%", fileName));
        return;
    }
    const MeshReader reader(*text);
    // Frees the file's bytes before the lists grow. This relies on the reader keeping no view into
    // the text it was built from.
    text.reset();
    if (!reader.HasMesh()) {
        Report(NoMeshFoundMessage().Replace("%FILENAME%", fileName));
        return;
    }

    // 5. Vertices.
    VerticesGroupBox()->SetCaption(VerticesFoundMessage().Replace("%NUMBER%", framework::Str(reader.VertexCount())));
    Refresh();
    // Fetched once, to avoid a lookup by name for each row. The yield after each row lets other
    // threads run while a large mesh is listed.
    const auto verticesList = VerticesListBox();
    reader.ForEachVertexRow([&](std::string_view row) {
        verticesList->AddRow(String(row));
        framework::YieldToNextThread();
    });
    Refresh();
    framework::Application::SleepCurrentThread(kPauseMilliseconds);

    // 6. Faces.
    FacesGroupBox()->SetCaption(FacesFoundMessage().Replace("%NUMBER%", framework::Str(reader.FaceCount())));
    Refresh();
    const auto facesList = FacesListBox();
    reader.ForEachFaceRow([&](std::string_view row) {
        facesList->AddRow(String(row));
        framework::YieldToNextThread();
    });
    Refresh();
    framework::Application::SleepCurrentThread(kPauseMilliseconds);

    // 7. Write.
    WriteTDMF(file);
}

void MainWindow::WriteTDMF(const Ref<framework::FolderItem>& dropped) {
    // Faces go first, although the vertices were listed first; both arguments come from Rows(), so
    // the compiler would not notice a swap.
    TDMFText tdmf = BuildTDMF(FacesListBox()->Rows(), VerticesListBox()->Rows(), framework::EndOfLine().Bytes());
    // One box for each size of face that is left out, not one per face.
    for (const std::string& size : tdmf.skippedFaceSizes) {
        App::Instance()->displayMessage(FacesNotProcessedMessage().Replace("%NUMBER%", String(size)));
    }
    // Stops before the output is touched, so a file from an earlier conversion stays as it was.
    if (tdmf.IsEmptyMesh()) {
        Report(NoMeshFoundMessage().Replace("%FILENAME%", dropped->Name()));
        return;
    }
    // The text is moved out here, so nothing below may read it from tdmf.
    const TDMFFileResult written = WriteTDMFFile(dropped, std::move(tdmf.text));
    // Success changes only the label, while both failures also open a box. There is no default: an
    // outcome added without a case would leave the label saying that the conversion is in
    // progress.
    switch (written.outcome) {
        case WriteOutcome::NoReference:
            Report(File3DMFNotCreatedMessage());
            return;
        case WriteOutcome::NotCreated:
            MainLabel()->SetText(FileNotCreatedMessage().Replace("%FILENAME%", written.name));
            // The label keeps the one sentence; the box also says where a
            // text that could not be put in place went.
            App::Instance()->displayMessage(
                written.keptIn.empty()
                    ? MainLabel()->Text()
                    : MainLabel()->Text() + " " + TextKeptMessage().Replace("%FILENAME%", String(written.keptIn)));
            return;
        case WriteOutcome::Written:
            MainLabel()->SetText(FileCreatedMessage().Replace("%FILENAME%", written.name));
            return;
    }
}

}  // namespace app
