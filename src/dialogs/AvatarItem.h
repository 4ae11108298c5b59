// AvatarItem: one selectable default avatar of the avatar dialog.
//
// Sits on a row built from the template "AvatarItem.json": the row's
// object is a button with a UIWidget holder ("select" / "unselect") and a
// child "Picture" that shows the avatar. SetID gives it the avatar index,
// its picture and the callback run before selecting (the dialog's
// UnselectAll). Select (the row's button) shows "select" and stores the
// index as the player's default avatar (saved at once). Built and called by
// WindowAvatars; main thread.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace engine {
class Image;
}
namespace ui {
class UIWidget;
}

namespace dialogs {

class AvatarItem : public engine::Component {
public:
    static constexpr const char* kBehaviourName = "AvatarItem";

    void SetID(int index, const std::string& sprite, std::function<void()> select);
    void Select();
    void Unselect();
    [[nodiscard]] int GetAvatarIndex() const { return Index; }
    [[nodiscard]] bool IsSelected() const { return _selected; }

    int Index = 0;

protected:
    void Start() override;

private:
    void Bind();

    engine::Ref<ui::UIWidget> _widget;
    engine::Ref<engine::Image> _image;
    std::function<void()> _select;
    bool _bound = false;
    bool _selected = false;
};

}  // namespace dialogs
