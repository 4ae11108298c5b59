/*
 * Works out where a rectangle lies from its anchors, pivot, size offset and its parent's
 * rectangle. Nothing is cached: sizes and positions are computed up the parent chain on each
 * query, so a change to an ancestor shows at once. Size and AnchorReference feed LocalPosition,
 * and the point conversions apply that position and the scale level by level. The chain ends at
 * the first parent without a RectTransform.
 */
#include "engine/RectTransform.h"

#include "engine/GameObject.h"

namespace engine {
namespace {

Vector2 Lerp(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }

// A scale of 0 has no inverse; 0 is answered instead of infinity or NaN.
float SafeDivide(float value, float by) { return by == 0.0f ? 0.0f : value / by; }

}  // namespace

RectTransform* RectTransform::Of(const GameObject& object) { return object.GetComponent<RectTransform>(); }

const RectTransform* RectTransform::ParentRect() const {
    const GameObject* parent = GetGameObject().Parent();
    return parent == nullptr ? nullptr : Of(*parent);
}

RectTransform::Rect RectTransform::ParentLocalRect() const {
    const RectTransform* parent = ParentRect();
    return parent == nullptr ? Rect{} : parent->LocalRect();
}

Vector2 RectTransform::Size() const {
    const Rect parent = ParentLocalRect();
    // With anchors 0 and 1, a parent 100 wide and sizeDelta -20, the width is (1 - 0) * 100 - 20 =
    // 80.
    return (anchorMax - anchorMin) * parent.size + sizeDelta;
}

RectTransform::Rect RectTransform::LocalRect() const {
    const Vector2 size = Size();
    // The origin is the pivot: width 80 with pivot 0.5 spans -40 to 40.
    return {Vector2{-pivot.x * size.x, -pivot.y * size.y}, size};
}

Vector2 RectTransform::AnchorReference() const {
    const Rect parent = ParentLocalRect();
    const Vector2 lowCorner = parent.min + anchorMin * parent.size;
    const Vector2 highCorner = parent.min + anchorMax * parent.size;
    // With parent.min -50, size 100, anchors 0 and 1 and pivot 0.5, this is halfway between -50
    // and 50, so 0. When both anchors are equal the pivot has no effect.
    return Lerp(lowCorner, highCorner, pivot);
}

Vector3 RectTransform::LocalPosition() const {
    const Vector2 p = AnchorReference() + anchoredPosition;
    return {p.x, p.y, localZ};
}

void RectTransform::SetLocalPosition(Vector3 position) {
    // Undoes LocalPosition, so the stored offset depends on the parent's present rectangle.
    anchoredPosition = Vector2{position.x, position.y} - AnchorReference();
    localZ = position.z;
}

Vector3 RectTransform::LossyScale() const {
    Vector3 scale = localScale;
    for (const RectTransform* p = ParentRect(); p != nullptr; p = p->ParentRect()) {
        scale.x *= p->localScale.x;
        scale.y *= p->localScale.y;
        scale.z *= p->localScale.z;
    }
    return scale;
}

float RectTransform::EffectiveOpacity() const {
    float value = opacity;
    for (const RectTransform* p = ParentRect(); p != nullptr; p = p->ParentRect()) value *= p->opacity;
    return value;
}

Vector3 RectTransform::TransformPoint(Vector3 local) const {
    // Into the parent's space: scale by our own scale, then offset by our
    // pivot position; then the parent does the same, up to the root.
    Vector3 point{local.x * localScale.x, local.y * localScale.y, local.z * localScale.z};
    const Vector3 position = LocalPosition();
    point = {point.x + position.x, point.y + position.y, point.z + position.z};
    const RectTransform* parent = ParentRect();
    return parent == nullptr ? point : parent->TransformPoint(point);
}

Vector3 RectTransform::InverseTransformPoint(Vector3 world) const {
    const RectTransform* parent = ParentRect();
    // Undoes TransformPoint in reverse: the outermost parent first, then our offset, then our
    // scale.
    Vector3 point = parent == nullptr ? world : parent->InverseTransformPoint(world);
    const Vector3 position = LocalPosition();
    return {SafeDivide(point.x - position.x, localScale.x), SafeDivide(point.y - position.y, localScale.y),
            SafeDivide(point.z - position.z, localScale.z)};
}

Vector3 RectTransform::WorldPosition() const {
    const RectTransform* parent = ParentRect();
    const Vector3 local = LocalPosition();
    // Our own scale is left out, because it does not move our pivot.
    return parent == nullptr ? local : parent->TransformPoint(local);
}

void RectTransform::SetWorldPosition(Vector3 position) {
    const RectTransform* parent = ParentRect();
    SetLocalPosition(parent == nullptr ? position : parent->InverseTransformPoint(position));
}

Vector2 RectTransform::ConvertPoint(const RectTransform& from, const RectTransform& to, Vector2 point) {
    const Vector3 world = from.TransformPoint({point.x, point.y, 0.0f});
    const Vector3 local = to.InverseTransformPoint(world);
    return {local.x, local.y};
}

void RectTransform::SetWidth(float width) {
    // Size solved for sizeDelta: 80 wide in a parent of 100 with anchors 0 and 1 stores -20.
    sizeDelta.x = width - (anchorMax.x - anchorMin.x) * ParentLocalRect().size.x;
}

void RectTransform::SetHeight(float height) {
    sizeDelta.y = height - (anchorMax.y - anchorMin.y) * ParentLocalRect().size.y;
}

bool RectTransform::SetParentKeepWorld(GameObject& object, GameObject* parent) {
    RectTransform* rect = Of(object);
    if (rect == nullptr) return object.SetParent(parent);
    // Has to be read before SetParent, which changes the chain it is computed from. Only the
    // position is restored afterwards, not the scale or size.
    const Vector3 world = rect->WorldPosition();
    if (!object.SetParent(parent)) return false;
    rect->SetWorldPosition(world);
    return true;
}

}  // namespace engine
