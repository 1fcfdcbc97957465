// A group box: a framed area with a caption (an NSBox) that holds other
// controls: those made with it as their parent lie inside it, move with it,
// and are hidden and disabled with it.
#pragma once

#include "framework/gui/Control.h"

namespace framework {

class GroupBox : public Control {
public:
    GroupBox();

    String Caption() const;
    void SetCaption(const String& caption);

protected:
    void ApplyFont() override;
    void ApplyTextColor() override;
    id ContainerView() const override;
};

}  // namespace framework
