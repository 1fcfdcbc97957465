// Windows and controls of the tests, recording their events.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/gui/DragItem.h"
#include "framework/gui/GroupBox.h"
#include "framework/gui/Label.h"
#include "framework/gui/Listbox.h"
#include "framework/gui/Window.h"

namespace guitest {

// The main window's layout: fixed size, invisible until shown.
inline framework::WindowSettings FixedLayout(bool visible = false) {
    framework::WindowSettings s;
    // With the least and greatest size equal to the size itself, the limits leave no other one.
    // Tests count on these numbers: a box at top 50 with height 130 starts 330 - 50 - 130 = 150
    // above the bottom edge.
    s.Width = s.MinWidth = s.MaxWidth = 320;
    s.Height = s.MinHeight = s.MaxHeight = 330;
    s.Resizeable = false;
    s.MaximizeButton = false;
    s.Visible = visible;
    return s;
}

class RecordingWindow : public framework::Window {
public:
    explicit RecordingWindow(const framework::WindowSettings& settings = FixedLayout()) : Window(settings) {}

    void Event_Open() override { events.push_back("Open"); }
    void Event_Close() override { events.push_back("Close"); }
    bool Event_CancelClose(bool appQuitting) override {
        // The two texts differ, so a list of expected events also tells a quitting application
        // from a plain close.
        events.push_back(appQuitting ? "CancelClose(quitting)" : "CancelClose");
        // True refuses the close. The flag is read at each request, so a test may change it
        // between two of them.
        return keepOpen;
    }
    // The place is read while the event runs, so each pair is what the window reported at that
    // moment.
    void Event_Moved() override { moves.emplace_back(Left(), Top()); }
    void Event_DropObject(const framework::Ref<framework::DragItem>& item, int action) override {
        // Both vectors grow together: the same index in them belongs to the same drop.
        drops.push_back(item);
        actions.push_back(action);
    }

    std::vector<std::string> events;
    bool keepOpen = false;
    std::vector<std::pair<int, int>> moves;
    std::vector<framework::Ref<framework::DragItem>> drops;
    std::vector<int> actions;
};

// The main window's controls: a label and two framed lists.
class MeshLikeWindow : public RecordingWindow {
public:
    MeshLikeWindow() {
        label = AddControl<framework::Label>("MainLabel");
        label->SetBounds(10, 10, 300, 30);
        label->SetMultiline(true);
        label->SetTextSize(12);
        label->SetText("Drop a Direct3D X file in the window to convert it...");
        verticesBox = AddControl<framework::GroupBox>("VerticesGroupBox");
        verticesBox->SetBounds(10, 50, 300, 130);
        verticesBox->SetCaption("Vertices");
        // The box is passed as the parent, yet the bounds stay in window coordinates: (20, 70)
        // lies 10 to the right of and 20 below the box's corner at (10, 50).
        vertices = AddControl<framework::Listbox>("VerticesListBox", verticesBox);
        vertices->SetBounds(20, 70, 280, 100);
        vertices->SetTextSize(10);
        facesBox = AddControl<framework::GroupBox>("FacesGroupBox");
        facesBox->SetBounds(10, 190, 300, 130);
        facesBox->SetCaption("Faces");
        faces = AddControl<framework::Listbox>("FacesListBox", facesBox);
        faces->SetBounds(20, 210, 280, 100);
        faces->SetTextSize(10);
    }

    framework::Ref<framework::Label> label;
    framework::Ref<framework::GroupBox> verticesBox;
    framework::Ref<framework::Listbox> vertices;
    framework::Ref<framework::GroupBox> facesBox;
    framework::Ref<framework::Listbox> faces;
};

}  // namespace guitest
