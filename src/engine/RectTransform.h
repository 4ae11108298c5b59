// RectTransform: the rectangle of a user-interface object inside its
// parent's rectangle: anchors, pivot, size, anchored position, local scale,
// a depth and a group opacity.
//
// Layout rule (the usual anchor model): the parent's rectangle spans
// [-pivot * size, (1 - pivot) * size] in the parent's own space. The anchor
// corners sit at parentMin + anchorMin/anchorMax * parentSize; this object's
// size is (anchorMax - anchorMin) * parentSize + sizeDelta, and its pivot
// sits at lerp(anchorMinPoint, anchorMaxPoint, pivot) + anchoredPosition.
// World space applies the parents' positions and scales (no rotation). An
// object whose parent has no RectTransform is laid out in a zero-sized
// parent at the world origin; the user-interface root therefore has equal
// anchors and its size in sizeDelta.
//
// Opacity multiplies down the tree (a renderer reads EffectiveOpacity); the
// fade tween of the Animator changes it. Nothing here draws. Main thread.
#pragma once

#include "engine/Component.h"
#include "engine/Vector.h"

namespace engine {

class GameObject;

class RectTransform final : public Component {
public:
    // A rectangle in some space: lower-left corner and size.
    struct Rect {
        Vector2 min;
        Vector2 size;
    };

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100.0f, 100.0f};
    Vector2 anchoredPosition{0.0f, 0.0f};
    Vector3 localScale{1.0f, 1.0f, 1.0f};
    float localZ = 0.0f;      // depth relative to the parent (less = nearer)
    float opacity = 1.0f;     // 0..1, multiplies down the tree

    // The RectTransform of `object`, or null.
    static RectTransform* Of(const GameObject& object);

    // Size of this rectangle after anchoring.
    [[nodiscard]] Vector2 Size() const;
    // This rectangle in its own space (origin at the pivot).
    [[nodiscard]] Rect LocalRect() const;
    // The pivot in the parent's space (z = localZ).
    [[nodiscard]] Vector3 LocalPosition() const;
    void SetLocalPosition(Vector3 position);

    [[nodiscard]] Vector3 WorldPosition() const;
    // Moves the pivot to `position` in world space (anchoredPosition and
    // localZ change; anchors and size stay).
    void SetWorldPosition(Vector3 position);
    // Product of the local scales from the root down.
    [[nodiscard]] Vector3 LossyScale() const;
    [[nodiscard]] float EffectiveOpacity() const;

    // A point of this object's space in world space, and back.
    [[nodiscard]] Vector3 TransformPoint(Vector3 local) const;
    [[nodiscard]] Vector3 InverseTransformPoint(Vector3 world) const;
    // A point of `from`'s space in `to`'s space (the map camera and the
    // flying rewards move between rectangles this way).
    static Vector2 ConvertPoint(const RectTransform& from, const RectTransform& to, Vector2 point);

    // Sets the width (the height stays): sizeDelta.x so that Size().x is
    // `width` under the current anchors.
    void SetWidth(float width);
    void SetHeight(float height);

    // Reparents `object` and keeps its world position (when it has a
    // RectTransform). Answers what GameObject::SetParent answers.
    static bool SetParentKeepWorld(GameObject& object, GameObject* parent);

private:
    [[nodiscard]] const RectTransform* ParentRect() const;
    // The parent's rectangle in the parent's space (zero without a parent).
    [[nodiscard]] Rect ParentLocalRect() const;
    [[nodiscard]] Vector2 AnchorReference() const;
};

}  // namespace engine
