// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Controls.h"

namespace core {

Shape& Controls::addShape(std::string name, int left, int top, int width, int height,
                          BrushStyle style, Color brush, Color pen) {
    // A deque keeps references to its elements valid when it grows at the end, so the pointers in
    // order_ and those held by callers survive later additions; a vector would break them.
    Shape& shape =
        shapes_.emplace_back(std::move(name), left, top, width, height, style, brush, pen);
    order_.push_back(&shape);
    return shape;
}

Picture& Controls::addPicture(std::string name, int left, int top, int width, int height, Art art) {
    Picture& picture = pictures_.emplace_back(std::move(name), left, top, width, height, art);
    // One list spans the three kinds, so a picture added after a shape also paints after it.
    order_.push_back(&picture);
    return picture;
}

Label& Controls::addLabel(std::string name, int left, int top, std::string caption, Color color) {
    Label& label = labels_.emplace_back(std::move(name), left, top, std::move(caption), color);
    order_.push_back(&label);
    return label;
}

Control* Controls::find(std::string_view name, Kind kind) const {
    for (Control* control : order_) {
        // The kind must match too, since the callers downcast on it; among duplicates the first
        // created wins.
        if (control->kind() == kind && control->name() == name)
            return control;
    }
    return nullptr;
}

Shape* Controls::shape(std::string_view name) const {
    // Shape's constructor fixes its kind, so the cast fits what find returns, and nullptr stays
    // nullptr.
    return static_cast<Shape*>(find(name, Kind::Shape));
}

Picture* Controls::picture(std::string_view name) const {
    return static_cast<Picture*>(find(name, Kind::Picture));
}

Label* Controls::label(std::string_view name) const {
    return static_cast<Label*>(find(name, Kind::Label));
}

} // namespace core
