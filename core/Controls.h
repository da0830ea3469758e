// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The windowless controls of a game form: plain records of what a form
// shows, which the rules move and change and a view paints. No toolkit here.
namespace core {

// A colour as 0xRRGGBB; `None` for no outline.
struct Color {
    std::uint32_t rgb = 0;
    bool set = false;

    static constexpr Color of(std::uint32_t rgb) { return {rgb, true}; }
    friend constexpr bool operator==(Color, Color) = default;
};
inline constexpr Color None{};
inline constexpr Color Black = Color::of(0x000000);
inline constexpr Color Grey = Color::of(0x808080);
inline constexpr Color Lime = Color::of(0x00FF00);
inline constexpr Color Blue = Color::of(0x0000FF);
inline constexpr Color Maroon = Color::of(0x800000);

// The pictures a picture control can show: ids that name the art, so that
// assigning one control's picture to another copies the id.
enum class Art : std::uint8_t {
    None,
    Img0,
    Img1,
    Img2,
    Img3, // the craft in flight, rotor one step further in each
    ImgD1,
    ImgD2,
    ImgD3, // falling after a hit (the first falling frame is Img0)
    ImgB0,
    ImgB1,
    ImgB2,
    ImgB3, // the explosion
    ImgD,  // the wreck
    Base,
    Lad,
    S,
    SC, // Game 2: base, ladder, standing and climbing soldier
};
inline constexpr int ArtCount = static_cast<int>(Art::SC) + 1;

// A control's place.
struct Point {
    int x = 0, y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

// A control's rectangle: left, top, width, height.
struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

enum class Kind : std::uint8_t { Shape, Picture, Label };

class Control {
public:
    Control(Kind kind, std::string name, int left, int top) noexcept
        : name_(std::move(name)), left_(left), top_(top), kind_(kind) {}
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }

    int x() const { return left_; }
    int y() const { return top_; }
    Point pos() const { return {left_, top_}; }
    void move(int left, int top) {
        left_ = left;
        top_ = top;
    }
    bool isVisible() const { return visible_; }
    bool isHidden() const { return !visible_; }
    void show() { visible_ = true; }
    void hide() { visible_ = false; }
    void setVisible(bool visible) { visible_ = visible; }

private:
    std::string name_;
    int left_;
    int top_;
    bool visible_ = true;
    Kind kind_;
};

// A shape or a picture: a control with a width and a height. Either may go
// negative (a falling ladder shrinks past zero); the view shows nothing then.
class Sized : public Control {
public:
    Sized(Kind kind, std::string name, int left, int top, int width, int height) noexcept
        : Control(kind, std::move(name), left, top), width_(width), height_(height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    void resize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    Rect geometry() const { return {x(), y(), width_, height_}; }
    // Right edge is Left + Width, bottom edge Top + Height: no minus one anywhere.
    int right() const { return x() + width_; }
    int bottom() const { return y() + height_; }

private:
    int width_;
    int height_;
};

enum class BrushStyle : std::uint8_t { Solid, Cross, Clear };

// A filled rectangle: solid, cross-hatched (transparent between the lines) or
// clear, with an optional 1-pixel outline.
class Shape final : public Sized {
public:
    Shape(std::string name, int left, int top, int width, int height, BrushStyle style, Color brush,
          Color pen = None) noexcept
        : Sized(Kind::Shape, std::move(name), left, top, width, height), style_(style),
          brush_(brush), pen_(pen) {}

    BrushStyle brushStyle() const { return style_; }
    Color brushColor() const { return brush_; }
    Color penColor() const { return pen_; }
    void setBrush(BrushStyle style, Color color) {
        style_ = style;
        brush_ = color;
    }

private:
    BrushStyle style_;
    Color brush_;
    Color pen_;
};

// A picture drawn stretched to the control, the colour of the picture's
// bottom-left pixel transparent.
class Picture final : public Sized {
public:
    Picture(std::string name, int left, int top, int width, int height, Art art = Art::None,
            bool stretch = true, bool transparent = true) noexcept
        : Sized(Kind::Picture, std::move(name), left, top, width, height), art_(art),
          stretch_(stretch), transparent_(transparent) {}

    Art art() const { return art_; }
    void setArt(Art art) { art_ = art; }
    // The picture of another control, as Picture.Assign does: a copy.
    void assign(const Picture& source) { art_ = source.art_; }
    bool samePicture(const Picture& other) const { return art_ == other.art_; }
    bool stretch() const { return stretch_; }
    bool transparent() const { return transparent_; }

private:
    Art art_;
    bool stretch_;
    bool transparent_;
};

// Which font a caption is drawn in: the form's own, optionally bold, or a
// named face at a pixel size.
struct Font {
    enum class Face : std::uint8_t { Form, CourierNew };
    Face face = Face::Form;
    int pixelSize = 0; // 0: the form's
    bool bold = false;
    friend constexpr bool operator==(Font, Font) = default;
};

enum class Align : std::uint8_t { Left, HCenter };

// A transparent caption. It has a place but no size: the view measures the
// caption in its font. "\r\n" breaks the line.
class Label final : public Control {
public:
    Label(std::string name, int left, int top, std::string caption, Color color) noexcept
        : Control(Kind::Label, std::move(name), left, top), caption_(std::move(caption)),
          color_(color) {}

    // Latin-1 bytes, exactly as set.
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption) { caption_ = std::move(caption); }
    Color color() const { return color_; }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    Align alignment() const { return align_; }
    void setAlignment(Align align) { align_ = align; }
    // Whether a press on the caption stays with it instead of reaching the form.
    bool swallowsMouse() const { return swallowsMouse_; }
    void setSwallowsMouse(bool swallow) { swallowsMouse_ = swallow; }

private:
    std::string caption_;
    Color color_;
    Font font_;
    Align align_ = Align::Left;
    bool swallowsMouse_ = false;
};

// The controls of one form in creation order, which is painting order, each
// found again by its name.
class Controls {
public:
    Shape& addShape(std::string name, int left, int top, int width, int height, BrushStyle style,
                    Color brush, Color pen = None);
    Picture& addPicture(std::string name, int left, int top, int width, int height,
                        Art art = Art::None);
    Label& addLabel(std::string name, int left, int top, std::string caption, Color color);

    // nullptr when no control of that kind has the name.
    Shape* shape(std::string_view name) const;
    Picture* picture(std::string_view name) const;
    Label* label(std::string_view name) const;

    const std::vector<Control*>& inOrder() const { return order_; }

private:
    Control* find(std::string_view name, Kind kind) const;

    std::deque<Shape> shapes_;
    std::deque<Picture> pictures_;
    std::deque<Label> labels_;
    std::vector<Control*> order_;
};

} // namespace core
