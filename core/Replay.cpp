// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Replay.h"

#include "common/AsciiText.h"
#include "core/Draw.h"
#include "core/game1/SkarForm.h"
#include "core/game2/Skar2Form.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace core::replay {

namespace {

// Turns one run of a game into a compact byte record and plays it back to check it. Recorder
// stands between the form and its host and clock: it passes calls on and appends what came from
// outside to a body of small records. writeReplay and readReplay carry header, start state and
// body to and from a checksummed file. Rerun builds a fresh form, applies the start state and lets
// the body drive it; the form's own calls for readings, draws and answers must then meet the
// records in the recorded order, and the first mismatch becomes a refusal. verify runs this and
// compares the final score.
constexpr std::array<std::uint8_t, 4> Magic{'S', 'K', 'R', 'P'};

// Body records: one byte says what follows. Most ticks and draws fit in it.
constexpr std::uint8_t ShortTickEnd = 0xA0; // 0x00 ... 0x9F: a tick, see tickCode
constexpr std::uint8_t ShortDraw = 0xA0;    // 0xA0 ... 0xBF: a draw 16 ms either side
// The byte of a draw with no deviation: -16 gives 0xA0, 0 gives 0xB0 and 15 gives 0xBF.
constexpr std::uint8_t ShortDrawMid = 0xB0;
constexpr std::uint8_t MouseDown = 0xC0;
constexpr std::uint8_t MouseUp = 0xC1;
constexpr std::uint8_t SpaceUp = 0xC2;
// The enumerator's number goes into the file, so the order of Answer is part of the format.
constexpr std::uint8_t AnswerBase = 0xC8; // + Answer, 0xC8 ... 0xCC
constexpr std::uint8_t ShortStart = 0xD0; // 0xD0 ... 0xEF: a timer start 0 ... 31 ms on
constexpr std::uint8_t LongTick = 0xF0;
constexpr std::uint8_t LongDraw = 0xF1;
constexpr std::uint8_t FirstDraw = 0xF2;
constexpr std::uint8_t LongStart = 0xF3;
constexpr std::uint8_t BestRead = 0xF4;

// A short tick: its lateness (0 ... 7) in the low three bits, its due's
// step from the last tick's due in the high five: 0 ... 9 or 91 ... 100.
std::optional<std::uint8_t> tickCode(std::int64_t step, std::int64_t late) {
    // Three bits hold the lateness; a tick outside the short ranges gets no code and is written as
    // a LongTick.
    if (late < 0 || late > 7)
        return std::nullopt;
    // Steps 91 ... 100 follow the small ones as codes 10 ... 19, so the highest byte is 19 * 8 + 7
    // = 0x9F, just below ShortTickEnd. A step of 100 served 2 ms late gives 19 << 3 | 2 = 0x9A;
    // Engine::decode turns it back.
    std::int64_t code = -1;
    if (step >= 0 && step <= 9)
        code = step;
    else if (step >= 91 && step <= 100)
        code = step - 81;
    if (code < 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(code << 3 | late);
}

// Five groups of seven bits, the most Reader::varint takes.
constexpr std::int64_t MaxVarint = std::int64_t{1} << 35;
// These limits are checked on reading. The writers put down whatever the form holds, so a form
// that gains a longer text or a larger number needs its limit raised as well, or its own records
// are refused.
constexpr std::size_t MaxCaption = 255;
constexpr std::size_t MaxFieldText = 16;
constexpr std::int32_t MaxCoordinate = 1'000'000;
constexpr std::int32_t MaxField = 1 << 30;

// A name shown between quotes escapes them, and the escape's own mark.
constexpr std::string_view Quoted = "\"\\";

// Carries the reason out of nested reads and out of form and clock calls during a re-run. It has
// no standard exception as its base, so a handler has to name it.
struct Refusal {
    std::string reason;
};

// Being noreturn, it may end a function that owes a value, as in Reader::varint, and a switch case
// without a break.
[[noreturn]] void refuse(std::string reason) {
    throw Refusal{std::move(reason)};
}

// The distance from b to a on a day's circle, -day/2 ... day/2.
std::int64_t dayDelta(std::int64_t a, std::int64_t b) {
    // The remainder takes the sign of a - b and stays within one day, so one correction is enough.
    // For a = 5 and b = 86,399,995 it is -86,399,990, which becomes 10: ten milliseconds across
    // midnight.
    std::int64_t d = (a - b) % MsPerDay;
    if (d > MsPerDay / 2)
        d -= MsPerDay;
    if (d < -MsPerDay / 2)
        d += MsPerDay;
    return d;
}

std::int64_t dayWrap(std::int64_t t) {
    // A negative remainder is moved up by a day: -5 becomes 86,399,995.
    t %= MsPerDay;
    return t < 0 ? t + MsPerDay : t;
}

// The common reflected CRC-32, the one zlib computes. Its table is built once, on the first call.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Appends to a vector it does not own, so the vector must outlive it. Reader has the matching read
// for each format here; change the two together.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    // Lowest byte first, whatever the machine's own order: 0x1234 in two bytes is 34 12.
    void fixed(std::uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    // Seven bits a byte, the lowest first; a set high bit says that more follows. 300 becomes AC
    // 02.
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    // Folds the sign into the lowest bit, so that small negative numbers stay short too: 0, -1, 1,
    // -2 become 0, 1, 2, 3. Without it the sign bits of -1 would make the longest varint there is.
    void zigzag(std::int64_t v) {
        varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
    }
    void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    // The length goes first, in bytes, so a text may hold any byte, zero included.
    void text(const std::string& s) {
        varint(s.size());
        out_.insert(out_.end(), s.begin(), s.end());
    }

private:
    std::vector<std::uint8_t>& out_;
};

// Reads from bytes it does not own and keeps a position in them. A read past the end is refused
// before the position moves, and `where` names the part being read in the message.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in, const char* where = "the file")
        : in_(in), where_(where) {}
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return in_.size() - pos_; }
    bool atEnd() const { return pos_ == in_.size(); }
    std::uint8_t peek() const {
        need(1);
        return in_[pos_];
    }
    std::uint8_t u8() {
        need(1);
        return in_[pos_++];
    }
    std::uint64_t fixed(int bytes) {
        need(static_cast<std::size_t>(bytes));
        std::uint64_t v = 0;
        for (int k = 0; k < bytes; ++k)
            v |= static_cast<std::uint64_t>(in_[pos_++]) << (8 * k);
        return v;
    }
    // At most five bytes: every number in a replay is below 2^35.
    std::int64_t varint() {
        // The shifts are 0, 7, 14, 21 and 28. A fifth byte that still announces another falls out
        // of the loop and is refused, so the result is never negative and fits the signed type.
        std::uint64_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t b = u8();
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80))
                return static_cast<std::int64_t>(v);
        }
        refuse(std::string("a number too large in ") + where_);
    }
    std::int64_t zigzag() {
        // The low bit is the sign: 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0 = 2.
        const auto v = static_cast<std::uint64_t>(varint());
        return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
    }
    std::span<const std::uint8_t> bytes(std::size_t n) {
        need(n);
        const auto s = in_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::string text(std::size_t max) {
        const auto n = static_cast<std::size_t>(varint());
        // The length is held against the caller's limit before a byte of the text is taken or
        // copied.
        if (n > max)
            refuse(std::string("a text too long in ") + where_);
        const auto s = bytes(n);
        return {s.begin(), s.end()};
    }

private:
    void need(std::size_t n) const {
        // Compares with what is left rather than adding n to the position, as that sum could
        // overflow for a huge n.
        if (n > left())
            refuse(std::string("truncated: ") + where_ + " ends early");
    }
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    const char* where_;
};

// The fields of a form, written or read in the order the form visits them.
class FieldWriter final : public FieldVisitor {
public:
    explicit FieldWriter(Writer& w) : w_(w) {}
    void field(const char*, bool& v) override { w_.u8(v ? 1 : 0); }
    void field(const char*, std::int32_t& v) override { w_.zigzag(v); }
    // The exact bits, not a decimal text, so that the re-run starts from the very same value.
    void field(const char*, double& v) override { w_.fixed(std::bit_cast<std::uint64_t>(v), 8); }
    void field(const char*, std::string& v) override { w_.text(v); }

private:
    Writer& w_;
};

// The counterpart of FieldWriter. A value from the file is checked before it is put into the
// form's field, and the field's name goes into the refusal.
class FieldReader final : public FieldVisitor {
public:
    explicit FieldReader(Reader& r) : r_(r) {}
    void field(const char* name, bool& v) override {
        const std::uint8_t b = r_.u8();
        // A bool has just two valid bytes; another one means that the record is wrong, not that
        // the field is true.
        if (b > 1)
            bad(name);
        v = b == 1;
    }
    void field(const char* name, std::int32_t& v) override {
        const std::int64_t n = r_.zigzag();
        if (n < -MaxField || n > MaxField)
            bad(name);
        v = static_cast<std::int32_t>(n);
    }
    void field(const char* name, double& v) override {
        const double d = std::bit_cast<double>(r_.fixed(8));
        // The finite test has to be there for NaN, which would pass the comparison with MaxField.
        if (!std::isfinite(d) || std::fabs(d) > MaxField)
            bad(name);
        v = d;
    }
    void field(const char*, std::string& v) override { v = r_.text(MaxFieldText); }

private:
    [[noreturn]] static void bad(const char* name) {
        refuse(std::string("the start record holds an impossible ") + name);
    }
    Reader& r_;
};

// Changes no field. The count is written ahead of the fields, so a form with another number of
// them is refused before any is read into it.
class FieldCounter final : public FieldVisitor {
public:
    void field(const char*, bool&) override { ++count; }
    void field(const char*, std::int32_t&) override { ++count; }
    void field(const char*, double&) override { ++count; }
    void field(const char*, std::string&) override { ++count; }
    std::size_t count = 0;
};

// Used for positions, sizes and the font's pixel size alike.
std::int32_t coordinate(Reader& r) {
    const std::int64_t v = r.zigzag();
    if (v < -MaxCoordinate || v > MaxCoordinate)
        refuse("the start record puts a control out of every reach");
    return static_cast<std::int32_t>(v);
}

// Callers cast the result to an enum or compare it with 1, so max has to be the highest number
// that the cast may take.
std::uint8_t upTo(Reader& r, int max) {
    const std::uint8_t v = r.u8();
    if (v > max)
        refuse("the start record holds an impossible control");
    return v;
}

// Reads exactly what encodeState writes, in the same order; a change to one needs the same change
// in the other, and a new FormatVersion. The form must already be built, since controls are
// altered here but not created.
void applyState(CaveForm& form, std::span<const std::uint8_t> state) {
    Reader r(state, "the start record");
    const auto& controls = form.controls().inOrder();
    if (static_cast<std::size_t>(r.varint()) != controls.size())
        refuse("the start record is not of this game's form");
    for (Control* c : controls) {
        // The kind must match before the casts below, which trust it to name the control's real
        // class.
        if (r.u8() != static_cast<std::uint8_t>(c->kind()))
            refuse("the start record is not of this game's form");
        // Two declarators of one declaration are evaluated from left to right, so x is read before
        // y. As arguments of one call the two reads would have no fixed order.
        const int x = coordinate(r), y = coordinate(r);
        c->move(x, y);
        c->setVisible(upTo(r, 1) == 1);
        // Labels carry no size in the record; the other kinds are all Sized.
        if (c->kind() != Kind::Label) {
            auto& sized = static_cast<Sized&>(*c);
            const int w = coordinate(r), h = coordinate(r);
            sized.resize(w, h);
        }
        switch (c->kind()) {
        case Kind::Shape: {
            auto& shape = static_cast<Shape&>(*c);
            const auto style = static_cast<BrushStyle>(upTo(r, 2));
            // 0 is no colour; otherwise the colour is shifted up by one with the low bit set,
            // which needs 25 bits. 0xFF0000 is stored as 0x1FE0001. The low bit keeps black apart
            // from no colour.
            const std::int64_t colour = r.varint();
            if (colour >= (std::int64_t{1} << 25))
                refuse("the start record holds an impossible control");
            const Color brush =
                (colour & 1) ? Color::of(static_cast<std::uint32_t>(colour >> 1)) : None;
            shape.setBrush(style, brush);
            break;
        }
        case Kind::Picture:
            static_cast<Picture&>(*c).setArt(static_cast<Art>(upTo(r, ArtCount - 1)));
            break;
        case Kind::Label: {
            auto& label = static_cast<Label&>(*c);
            label.setCaption(r.text(MaxCaption));
            Font font;
            font.face = static_cast<Font::Face>(upTo(r, 1));
            font.pixelSize = coordinate(r);
            font.bold = upTo(r, 1) == 1;
            label.setFont(font);
            label.setAlignment(static_cast<Align>(upTo(r, 1)));
            label.setSwallowsMouse(upTo(r, 1) == 1);
            break;
        }
        }
    }
    // Counts first, then reads: the two visits must meet the same fields, so visitFields may not
    // choose its fields by their values.
    FieldCounter counter;
    form.visitFields(counter);
    if (static_cast<std::size_t>(r.varint()) != counter.count)
        refuse("the start record is not of this game's form");
    FieldReader fields(r);
    form.visitFields(fields);
    // Bytes left over mean that the record and the form disagree about the layout, even if each
    // value fitted.
    if (!r.atEnd())
        refuse("the start record is not of this game's form");
}

// A host that answers nothing: the Game 1 form a Game 2 form copies its
// pictures from.
class SilentHost final : public Host {
public:
    std::int32_t timeOfDay() override { return 0; }
    Answer ask(Question) override { return Answer::None; }
    std::int32_t readBest() override { return 0; }
    void saveBest(std::int32_t) override {}
    void leave() override {}
};

} // namespace

// Takes the form as non-const because visitors receive references they could write to; the two
// used here leave the fields alone.
std::vector<std::uint8_t> encodeState(CaveForm& form) {
    std::vector<std::uint8_t> out;
    Writer w(out);
    const auto& controls = form.controls().inOrder();
    w.varint(controls.size());
    for (const Control* c : controls) {
        w.u8(static_cast<std::uint8_t>(c->kind()));
        w.zigzag(c->x());
        w.zigzag(c->y());
        w.u8(c->isVisible() ? 1 : 0);
        // The same split as in applyState: a label has a caption and a font here, but no size.
        if (c->kind() != Kind::Label) {
            const auto& sized = static_cast<const Sized&>(*c);
            w.zigzag(sized.width());
            w.zigzag(sized.height());
        }
        switch (c->kind()) {
        case Kind::Shape: {
            const auto& shape = static_cast<const Shape&>(*c);
            w.u8(static_cast<std::uint8_t>(shape.brushStyle()));
            const Color brush = shape.brushColor();
            // The colour moves up by one bit to make room for the mark that a colour is set.
            w.varint(brush.set ? (std::uint64_t{brush.rgb} << 1 | 1) : 0);
            break;
        }
        case Kind::Picture:
            w.u8(static_cast<std::uint8_t>(static_cast<const Picture&>(*c).art()));
            break;
        case Kind::Label: {
            const auto& label = static_cast<const Label&>(*c);
            w.text(label.caption());
            w.u8(static_cast<std::uint8_t>(label.font().face));
            w.zigzag(label.font().pixelSize);
            w.u8(label.font().bold ? 1 : 0);
            w.u8(static_cast<std::uint8_t>(label.alignment()));
            w.u8(label.swallowsMouse() ? 1 : 0);
            break;
        }
        }
    }
    FieldCounter counter;
    form.visitFields(counter);
    w.varint(counter.count);
    FieldWriter fields(w);
    form.visitFields(fields);
    return out;
}

// Takes the score from the caption the player sees. Recorder::finish and Engine::ask both use it,
// so the two scores that verify compares are made the same way. A form without the label counts as
// 0.
std::int32_t shownScore(const CaveForm& form) {
    const Label* label = form.label("lblScore");
    return label ? captionNumber(*label, 8) : 0;
}

// ---------------------------------------------------------------- files

std::vector<std::uint8_t> writeReplay(const Replay& replay) {
    std::vector<std::uint8_t> out;
    Writer w(out);
    const Header& h = replay.header;
    w.bytes(Magic);
    w.u8(h.formatVersion);
    w.fixed(h.rulesVersion, 2);
    w.u8(static_cast<std::uint8_t>(h.game));
    // Cut to the limits that readReplay enforces, so a long program or player name is shortened
    // here and not refused there.
    w.text(h.program.substr(0, MaxProgramBytes));
    w.text(h.player.substr(0, MaxPlayerBytes));
    w.fixed(static_cast<std::uint64_t>(h.startUtcMs), 8);
    w.fixed(static_cast<std::uint32_t>(h.score), 4);
    w.u8(static_cast<std::uint8_t>(replay.start));
    w.varint(static_cast<std::uint64_t>(replay.startReading));
    w.varint(replay.state.size());
    w.bytes(replay.state);
    w.varint(replay.body.size());
    w.bytes(replay.body);
    // The checksum is computed before its own bytes are appended, so it covers everything from the
    // magic number to the end of the body.
    w.fixed(crc32(out), 4);
    return out;
}

// Gives either a replay or an error. The header is filled in as soon as it has been read, so a
// file refused further on can still be named by its game and player.
ReadResult readReplay(std::span<const std::uint8_t> file) {
    ReadResult result;
    if (file.size() > MaxFileBytes) {
        result.error =
            "larger than the " + std::to_string(MaxFileBytes) + " bytes a replay may have";
        return result;
    }
    try {
        Reader r(file);
        const auto magic = r.bytes(Magic.size());
        if (!std::equal(magic.begin(), magic.end(), Magic.begin()))
            refuse("not a Skarrow replay (wrong magic number)");
        Header h;
        h.formatVersion = r.u8();
        // Checked before the rest is read, as another format may place its fields differently.
        if (h.formatVersion != FormatVersion)
            refuse("replay format " + std::to_string(h.formatVersion) +
                   "; this Skarrow reads format " + std::to_string(FormatVersion));
        h.rulesVersion = static_cast<std::uint16_t>(r.fixed(2));
        const std::uint8_t game = r.u8();
        if (game != 1 && game != 2)
            refuse("an unknown game " + std::to_string(game));
        h.game = static_cast<Game>(game);
        h.program = r.text(MaxProgramBytes);
        h.player = r.text(MaxPlayerBytes);
        h.startUtcMs = static_cast<std::int64_t>(r.fixed(8));
        h.score = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.fixed(4)));
        result.header = h;
        Replay replay;
        replay.header = h;
        const std::uint8_t start = r.u8();
        if (start > 1)
            refuse("an unknown start of a run");
        replay.start = static_cast<Start>(start);
        replay.startReading = r.varint();
        // A length beyond the end of the file is refused by bytes(), before anything of that size
        // is allocated.
        const auto state = r.bytes(static_cast<std::size_t>(r.varint()));
        replay.state.assign(state.begin(), state.end());
        const auto body = r.bytes(static_cast<std::size_t>(r.varint()));
        replay.body.assign(body.begin(), body.end());
        // The checksum covers the bytes up to here and not itself, as in writeReplay.
        const std::size_t covered = r.pos();
        const auto stored = static_cast<std::uint32_t>(r.fixed(4));
        if (!r.atEnd())
            refuse("bytes after the checksum");
        if (crc32(file.first(covered)) != stored)
            refuse("the checksum does not match: the file is damaged");
        // Comes after the checksum, so a damaged version number is reported as damage and not as
        // another version of the rules. The program name comes from the file and is escaped before
        // it goes into the message.
        if (h.rulesVersion != RulesVersion)
            refuse("recorded by Skarrow " + printable(h.program, Quoted) + " (rules " +
                   std::to_string(h.rulesVersion) + "); this Skarrow plays rules " +
                   std::to_string(RulesVersion));
        result.replay = std::move(replay);
    } catch (const Refusal& refusal) {
        result.error = refusal.reason;
    }
    return result;
}

// ---------------------------------------------------------------- recording

Recorder::Recorder(Host& host, Game game, std::string program,
                   std::function<std::int64_t()> utcNowMs)
    : host_(host), game_(game), program_(std::move(program)), utcNowMs_(std::move(utcNowMs)) {}

// Gives the tap back if a run is still being recorded, so the clock does not call a destroyed
// object. The clock must still be alive then. When no run is being recorded, the tap may belong to
// another and is left alone.
Recorder::~Recorder() {
    if (recording_ && clock_)
        clock_->setTap(nullptr);
}

// Must come before the first event or show, since the other methods use both pointers unchecked.
// Neither object is owned.
void Recorder::attach(CaveForm& form, Clock& clock) {
    form_ = &form;
    clock_ = &clock;
}

// Resets what belongs to one run and takes the form's state before the form acts on the new run. A
// run still being recorded is dropped, as its body is cleared.
void Recorder::begin(Start start) {
    recording_ = true;
    startUtc_ = utcNowMs_ ? utcNowMs_() : 0;
    // The three start equal: the first timer start is measured from this reading and the first
    // tick's step from this due, just as Engine sets them from startReading.
    startReading_ = reading_ = lastDue_ = clock_->now();
    drawn_ = false;
    body_.clear();
    start_.assign(1, static_cast<std::uint8_t>(start));
    // The clock has one tap: the form that runs holds it.
    clock_->setTap(this);
    // start_ holds the start byte, the length of the state and the state; finish() takes it apart
    // again in that order.
    const auto state = encodeState(*form_);
    Writer w(start_);
    w.varint(state.size());
    w.bytes(state);
}

// Closes the run and hands over the finished file. It is called from ask(), before the form learns
// the answer, so the score label still shows the end of the run.
void Recorder::finish() {
    recording_ = false;
    clock_->setTap(nullptr);
    Replay replay;
    replay.header.game = game_;
    replay.header.program = program_;
    replay.header.player = player_;
    replay.header.startUtcMs = startUtc_;
    replay.header.score = shownScore(*form_);
    replay.start = static_cast<Start>(start_[0]);
    // A second Reader over start_ steps past the start byte, which was taken above.
    Reader r(start_);
    r.u8();
    const auto state = r.bytes(static_cast<std::size_t>(r.varint()));
    replay.state.assign(state.begin(), state.end());
    replay.startReading = startReading_;
    replay.body = std::move(body_);
    // A moved-from vector is valid but its content is not specified, so it is emptied before the
    // next run.
    body_.clear();
    if (onRun)
        onRun(writeReplay(replay));
}

void Recorder::FormShow() {
    // Recording begins before the form shows itself, so the stored best, the draws and the timer
    // starts of the show are part of the body.
    begin(Start::Show);
    form_->FormShow();
}

void Recorder::FormMouseDown(MouseButton button) {
    // The byte goes in before the form reacts, so that draws or timer starts caused by the press
    // follow it, in the order in which Engine::step reads them. Other buttons reach the form but
    // leave no record.
    if (recording_ && button == MouseButton::Left)
        body_.push_back(MouseDown);
    form_->FormMouseDown(button);
}

void Recorder::FormMouseUp(MouseButton button) {
    if (recording_ && button == MouseButton::Left)
        body_.push_back(MouseUp);
    form_->FormMouseUp(button);
}

void Recorder::FormKeyUp(Key key) {
    // Recorded for Game 2 alone; in Game 1 the key still reaches the form.
    if (recording_ && game_ == Game::Two && key == Key::Space)
        body_.push_back(SpaceUp);
    form_->FormKeyUp(key);
}

// Returns the host's value unchanged. It is recorded as the distance from what the clock predicts,
// which is usually a byte, and only the first draw of a run is written in full.
std::int32_t Recorder::timeOfDay() {
    const std::int32_t tod = host_.timeOfDay();
    if (!recording_)
        return tod;
    Writer w(body_);
    if (!drawn_) {
        w.u8(FirstDraw);
        w.varint(static_cast<std::uint64_t>(tod));
        drawn_ = true;
    } else {
        // Predicts the last time of day plus the clock time since. With 1,000 drawn at reading
        // 500, a draw at reading 600 is expected at 1,100; if the host says 1,103, the distance is
        // 3 and the byte is 0xB3. reading_ is the last recorded reading, not a fresh one, because
        // the re-run knows no other.
        const std::int64_t delta = dayDelta(tod, lastTod_ + (reading_ - lastTodReading_));
        if (delta >= -16 && delta <= 15) {
            w.u8(static_cast<std::uint8_t>(ShortDrawMid + delta));
        } else {
            w.u8(LongDraw);
            w.zigzag(delta);
        }
    }
    lastTod_ = tod;
    lastTodReading_ = reading_;
    return tod;
}

Answer Recorder::ask(Question question) {
    const Answer answer = host_.ask(question);
    if (!recording_)
        return answer;
    body_.push_back(static_cast<std::uint8_t>(AnswerBase + static_cast<std::uint8_t>(answer)));
    // The answer to this box is the last byte of the body. After Abort nothing is recorded until
    // the next show.
    if (question == Question::EndOfRun) {
        finish();
        // The next run starts from the form as the box leaves it.
        if (answer == Answer::Retry)
            begin(Start::Retry);
    }
    return answer;
}

std::int32_t Recorder::readBest() {
    const std::int32_t best = host_.readBest();
    // The best is recorded because the re-run has no store to read it from.
    if (recording_) {
        Writer w(body_);
        w.u8(BestRead);
        w.zigzag(best);
    }
    return best;
}

void Recorder::timerStarted(const Timer& timer, std::int64_t now) {
    // A timer that is not this form's may share the clock; its starts and ticks are not part of
    // the run.
    if (!recording_ || !form_->ownsTimer(timer))
        return;
    // Milliseconds since the last recorded reading: 0 ... 31 fit into one byte, 0xD0 ... 0xEF.
    const std::int64_t delta = now - reading_;
    if (delta >= 0 && delta < 32) {
        body_.push_back(static_cast<std::uint8_t>(ShortStart + delta));
    } else {
        Writer w(body_);
        w.u8(LongStart);
        w.zigzag(delta);
    }
    reading_ = std::max(reading_, now);
}

void Recorder::tickServed(const Timer& timer, std::int64_t due, std::int64_t served,
                          std::int64_t skipped) {
    if (!recording_ || !form_->ownsTimer(timer))
        return;
    // The step runs from due to due, not from the moment of serving, so lateness does not add up.
    // After a due of 100, a tick due at 200 and served at 203 has step 100 and lateness 3, which
    // is the byte 0x9B.
    const std::int64_t step = due - lastDue_;
    const std::int64_t late = served - due;
    // The short form has no room for skipped beats, so a tick that skipped any takes the long one.
    const auto code = skipped == 0 ? tickCode(step, late) : std::nullopt;
    if (code) {
        body_.push_back(*code);
    } else {
        Writer w(body_);
        w.u8(LongTick);
        w.zigzag(step);
        w.varint(static_cast<std::uint64_t>(late));
        w.varint(static_cast<std::uint64_t>(skipped));
    }
    lastDue_ = due;
    reading_ = std::max(reading_, served);
}

// ---------------------------------------------------------------- re-running

// The re-run's clock, host and tap in one: each reads the next record and
// refuses what does not fit.
struct Rerun::Engine final : Host, ClockTap {
    // Its time comes from the record, never from the machine. serve and next hand the base clock's
    // scheduling to Engine, which compares it with the recorded ticks.
    class ReplayClock final : public Clock {
    public:
        explicit ReplayClock(Engine& engine) : engine_(engine) {}
        std::int64_t now() const override { return engine_.clockNow(); }
        void serve(std::int64_t until) { serveUntil(until); }
        std::int64_t next() const { return nextDue(); }

    private:
        Engine& engine_;
    };

    // A body record, decoded.
    struct Record {
        enum class Type { Tick, Draw, FirstDraw, Mouse, Space, Answer, Start, Best, Unknown };
        Type type = Type::Unknown;
        // What they hold depends on the type: for a tick the step, the lateness and the skipped
        // beats; for a draw the distance from the prediction; for a timer start the milliseconds
        // since the last reading; for a mouse record 1 when pressed; for the others the value
        // itself.
        std::int64_t a = 0, b = 0, c = 0;
        std::size_t size = 0;
    };

    explicit Engine(Replay r) : replay(std::move(r)), clock(*this) {
        // Set before the forms are built, since clockNow() answers with `reading` until the run
        // has started.
        reading = lastDue = lastServed = replay.startReading;
        try {
            if (replay.startReading > MaxVarint / 2)
                refuse("a clock reading out of every reach");
            if (replay.header.game == Game::One) {
                form = std::make_unique<SkarForm>(clock, *this);
            } else {
                // The picture form has its own clock and a silent host, so that building it takes
                // no record from the body.
                pictures = std::make_unique<SkarForm>(pictureClock, silent);
                form = std::make_unique<Skar2Form>(clock, *this, *pictures, ".");
            }
            applyState(*form, replay.state);
        } catch (const Refusal& r) {
            refusal = r.reason;
        }
    }

    ~Engine() override { clock.setTap(nullptr); }

    // Leaves `pos` alone, so clockNow, timeOfDay and nextStepAt can look ahead with it. A record
    // cut off by the end of the body is refused; a byte with no meaning gives Unknown, which
    // step() refuses.
    Record decode(std::size_t at) const {
        Reader r(std::span(replay.body).subspan(at), "the body");
        Record rec;
        const std::uint8_t op = r.u8();
        using T = Record::Type;
        if (op < ShortTickEnd) {
            // Undoes tickCode: 0x9A has 19 in its high bits, hence step 19 + 81 = 100, and
            // lateness 2.
            rec = {T::Tick, (op >> 3) <= 9 ? op >> 3 : (op >> 3) + 81, op & 7, 0};
        } else if (op < ShortDraw + 0x20) {
            rec = {T::Draw, static_cast<std::int64_t>(op) - ShortDrawMid};
        } else if (op == MouseDown || op == MouseUp) {
            rec = {T::Mouse, op == MouseDown};
        } else if (op == SpaceUp) {
            rec = {T::Space};
        } else if (op >= AnswerBase && op <= AnswerBase + 4) {
            rec = {T::Answer, op - AnswerBase};
        } else if (op >= ShortStart && op < LongTick) {
            rec = {T::Start, op - ShortStart};
        } else if (op == LongTick) {
            rec.type = T::Tick;
            rec.a = r.zigzag();
            rec.b = r.varint();
            rec.c = r.varint();
        } else if (op == LongDraw) {
            rec = {T::Draw, r.zigzag()};
        } else if (op == FirstDraw) {
            rec = {T::FirstDraw, r.varint()};
        } else if (op == LongStart) {
            rec = {T::Start, r.zigzag()};
        } else if (op == BestRead) {
            rec = {T::Best, r.zigzag()};
        }
        rec.size = r.pos();
        return rec;
    }

    // Consumes the next record if it has the wanted type. Otherwise it refuses with the caller's
    // words, and `pos` does not move.
    Record take(Record::Type type, const char* missing) {
        if (pos == replay.body.size())
            refuse(missing);
        const Record rec = decode(pos);
        if (rec.type != type)
            refuse(missing);
        pos += rec.size;
        return rec;
    }

    std::int64_t clockNow() const {
        // The first reading while a tick is served is the moment of serving. The flag clears
        // itself, so a further reading in the same tick must belong to a timer start. It is
        // mutable because now() is const.
        if (beginning) {
            beginning = false;
            return serveAt;
        }
        if (over || !started)
            return reading;
        // A timer starts: the reading is the one its record holds.
        if (pos == replay.body.size() || decode(pos).type != Record::Type::Start)
            refuse("a timer starts where the record has no clock reading");
        // Only looks at the record; timerStarted takes it and checks that the clock passed on this
        // same reading.
        return reading + decode(pos).a;
    }

    void checkReading(std::int64_t at) const {
        // Measured from the start of the run, so a record cannot make the re-run cover more clock
        // time than MaxRunMs.
        if (at - replay.startReading > MaxRunMs)
            refuse("a clock reading beyond the longest run");
    }

    // ClockTap.
    void timerStarted(const Timer&, std::int64_t now) override {
        if (over)
            return;
        const Record rec = take(Record::Type::Start, "a timer starts where the record has none");
        if (rec.a < 0)
            refuse("a clock reading earlier than the one before");
        if (now != reading + rec.a)
            refuse("a timer starts at another reading than the record's");
        reading = now;
        checkReading(reading);
    }

    void tickServed(const Timer& timer, std::int64_t due, std::int64_t served,
                    std::int64_t skipped) override {
        if (over)
            return;
        const Record rec = take(Record::Type::Tick, "a tick that the timers do not schedule next");
        // step() has already matched the due; here the clock's own account of the tick, its
        // skipped beats included, must agree with the record.
        if (due != lastDue + rec.a || served != due + rec.b || skipped != rec.c)
            refuse("a tick that the timers do not schedule next");
        if (skipped > MaxSkippedPerTick)
            refuse("a tick skips more than " + std::to_string(MaxSkippedPerTick) + " beats");
        // Summed over the run as well, so that many ticks under the single limit cannot add up
        // without bound.
        skippedRun += skipped;
        if (skippedRun > MaxSkippedPerRun)
            refuse("the run skips more than " + std::to_string(MaxSkippedPerRun) + " beats");
        (void)timer;
        lastDue = due;
        lastServed = served;
        reading = std::max(reading, served);
        checkReading(reading);
    }

    // Host.
    std::int32_t timeOfDay() override {
        if (over)
            return 0;
        if (pos < replay.body.size() && decode(pos).type == Record::Type::FirstDraw) {
            // A time of day in full is accepted once. A second one could jump anywhere and so
            // choose its draw freely.
            if (drawn)
                refuse("a time of day that jumps from the clock");
            const Record rec = take(Record::Type::FirstDraw, "");
            if (rec.a >= MsPerDay)
                refuse("a time of day past midnight");
            drawn = true;
            // The first pair stays fixed as the anchor for the drift; the last pair moves on with
            // each draw.
            firstTod = lastTod = rec.a;
            firstTodReading = lastTodReading = reading;
            return static_cast<std::int32_t>(rec.a);
        }
        const Record rec = take(Record::Type::Draw, "a draw where the record has no time of day");
        if (!drawn)
            refuse("a draw where the record has no time of day");
        if (rec.a < -DrawStepSlackMs || rec.a > DrawStepSlackMs)
            refuse("a time of day that jumps from the clock");
        // The same prediction as in Recorder::timeOfDay, with the recorded distance added and
        // wrapped at midnight.
        const std::int64_t tod = dayWrap(lastTod + (reading - lastTodReading) + rec.a);
        // Compares the offset between day and clock now with that of the first draw. If 1,000 was
        // drawn at reading 0 and 11,040 at reading 10,000, the offsets are 1,000 and 1,040 and the
        // drift is 40. The limit on a single draw would not notice small distances that all go the
        // same way.
        const std::int64_t drift = dayDelta(tod - reading, firstTod - firstTodReading);
        const std::int64_t allowed =
            DriftBaseMs + (reading - firstTodReading) * DriftPerMille / 1000;
        if (drift < -allowed || drift > allowed)
            refuse("times of day that drift from the clock");
        lastTod = tod;
        lastTodReading = reading;
        return static_cast<std::int32_t>(tod);
    }

    Answer ask(Question question) override {
        if (over)
            return Answer::Abort;
        const Record rec = take(Record::Type::Answer, "a box opens where the record has no answer");
        const auto answer = static_cast<Answer>(rec.a);
        // A box closed without an answer fits both questions; otherwise the answer must be one of
        // the box's two buttons.
        const bool fits =
            answer == Answer::None ||
            (question == Question::Cutters ? answer == Answer::Yes || answer == Answer::No
                                           : answer == Answer::Abort || answer == Answer::Retry);
        if (!fits)
            refuse("an answer the box does not offer");
        if (question == Question::EndOfRun) {
            // From here on the clock, tap and host methods give neutral answers and take no
            // record, so whatever the form does with Abort cannot fail the re-run. The score is
            // read before the form gets that answer.
            over = true;
            endAnswer = answer;
            finalScore = shownScore(*form);
            // The run is over: the re-run leaves the form as the box found
            // it, and Abort saves nothing here.
            return Answer::Abort;
        }
        return answer;
    }

    std::int32_t readBest() override {
        if (over)
            return 0;
        return static_cast<std::int32_t>(
            take(Record::Type::Best, "a show reads a stored best the record lacks").a);
    }
    void saveBest(std::int32_t) override {}
    void leave() override {}

    // Plays the start of the run or one tick or input, with the draws, answers, timer starts and
    // best that the form asks for meanwhile. Returns false once the body is used up or something
    // was refused, and stays false.
    bool step() {
        if (refusal || done)
            return false;
        try {
            if (!started) {
                // Set before the form acts, together with the tap: the form may start timers at
                // once, and clockNow() takes their readings from the record only when the run has
                // started.
                started = true;
                clock.setTap(this);
                if (replay.start == Start::Show)
                    form->FormShow();
                else
                    form->StartRun();
                return true;
            }
            // A body may end only after the end-of-run box; otherwise the record is incomplete and
            // is refused.
            if (pos == replay.body.size()) {
                done = true;
                if (!over)
                    refuse("the record stops before the end-of-run answer");
                return false;
            }
            if (over)
                refuse("input after the run's end");
            const Record rec = decode(pos);
            using T = Record::Type;
            switch (rec.type) {
            case T::Tick: {
                const std::int64_t due = lastDue + rec.a;
                const std::int64_t served = due + rec.b;
                // The tick has to be the one that the form's own timers have next, so the record
                // can tell how late it was served but cannot invent or leave out one.
                if (clock.next() < 0 || clock.next() != due || rec.b < 0)
                    refuse("a tick that the timers do not schedule next");
                if (served < lastServed)
                    refuse("a clock reading earlier than the one before");
                checkReading(served);
                serveAt = served;
                beginning = true;
                // Serves up to the due, while now() reports the later moment of serving. `pos` is
                // not moved here: tickServed takes the record during this call.
                clock.serve(due);
                beginning = false;
                break;
            }
            case T::Mouse:
                // Moves past the input first, since the form's reaction takes the records that
                // follow it.
                pos += rec.size;
                if (rec.a)
                    form->FormMouseDown(MouseButton::Left);
                else
                    form->FormMouseUp(MouseButton::Left);
                break;
            case T::Space:
                pos += rec.size;
                form->FormKeyUp(Key::Space);
                break;
            // This and the cases below are records that the form takes itself during a tick or an
            // input. One left over here means that the form did not ask for it.
            case T::Answer:
                refuse("an answer where no box opens");
            case T::Start:
                refuse("a clock reading that no timer start takes");
            case T::Draw:
            case T::FirstDraw:
                refuse("a time of day that no draw takes");
            case T::Best:
                refuse("a stored best that no show reads");
            case T::Unknown:
                refuse("an unknown record");
            }
            return true;
        } catch (const Refusal& r) {
            // The exception may have come out through the form and the clock in the middle of an
            // event, so the form is not played any further.
            refusal = r.reason;
            return false;
        }
    }

    Replay replay;
    ManualClock pictureClock;
    SilentHost silent;
    // Members go in reverse order, so the forms are destroyed before the clock they were given,
    // and the Game 2 form before the pictures it was built from.
    ReplayClock clock;
    std::unique_ptr<SkarForm> pictures;
    std::unique_ptr<CaveForm> form;

    std::size_t pos = 0;
    bool started = false;
    bool done = false;
    bool over = false;
    std::optional<std::string> refusal;
    std::int32_t finalScore = 0;
    std::optional<Answer> endAnswer;

    mutable bool beginning = false;
    std::int64_t serveAt = 0;
    std::int64_t reading = 0;
    std::int64_t lastDue = 0;
    std::int64_t lastServed = 0;
    std::int64_t skippedRun = 0;
    bool drawn = false;
    std::int64_t firstTod = 0, firstTodReading = 0;
    std::int64_t lastTod = 0, lastTodReading = 0;
};

Rerun::Rerun(Replay replay) : engine_(std::make_unique<Engine>(std::move(replay))) {}
// Defined here because unique_ptr needs the complete Engine to delete it.
Rerun::~Rerun() = default;

bool Rerun::step() {
    return engine_->step();
}

std::int64_t Rerun::now() const {
    return engine_->reading;
}

// Looks past mouse and space records, which carry no time, to the next tick and gives the moment
// it was served: after a last due of 500, the byte 0x9A gives 602. The answer is -1 before the
// start, after a refusal, at the end of the body or when another record comes first. Nothing is
// consumed.
std::int64_t Rerun::nextStepAt() const {
    const Engine& e = *engine_;
    if (!e.started || e.refusal)
        return -1;
    try {
        for (std::size_t at = e.pos; at < e.replay.body.size();) {
            const auto rec = e.decode(at);
            using T = Engine::Record::Type;
            if (rec.type == T::Tick)
                return e.lastDue + rec.a + rec.b;
            if (rec.type != T::Mouse && rec.type != T::Space)
                return -1;
            at += rec.size;
        }
    } catch (const Refusal&) {
    }
    // A record that cannot be decoded also ends up here; step() gives the reason when it gets
    // there.
    return -1;
}

const CaveForm& Rerun::form() const {
    return *engine_->form;
}

CaveForm& Rerun::form() {
    return *engine_->form;
}

// True once the end-of-run box has opened. That says nothing yet about bytes left in the body,
// which a further step() would refuse.
bool Rerun::ended() const {
    return engine_->over;
}

const std::optional<std::string>& Rerun::refusal() const {
    return engine_->refusal;
}

std::int32_t Rerun::score() const {
    return engine_->over ? engine_->finalScore : shownScore(*engine_->form);
}

std::optional<Answer> Rerun::endAnswer() const {
    return engine_->endAnswer;
}

const Replay& Rerun::replay() const {
    return engine_->replay;
}

Verdict verify(std::span<const std::uint8_t> file) {
    return verify(file, [] { return true; }, {});
}

// Calls goOn after each step that went on; false ends the work with stopReason, so a caller can
// cancel or limit a long re-run.
Verdict verify(std::span<const std::uint8_t> file, const std::function<bool()>& goOn,
               std::string_view stopReason) {
    Verdict verdict;
    ReadResult read = readReplay(file);
    verdict.header = read.header;
    if (!read.replay) {
        verdict.reason = read.error;
        return verdict;
    }
    // Copied out first, because the replay is moved into the re-run on the next line.
    const std::int32_t claimed = read.replay->header.score;
    Rerun rerun(std::move(*read.replay));
    bool stopped = false;
    while (!stopped && rerun.step()) {
        stopped = !goOn();
    }
    verdict.rerunScore = rerun.score();
    if (stopped) {
        verdict.reason = stopReason;
        return verdict;
    }
    // A refusal comes before the score, since a run broken off halfway would show a different
    // score anyway.
    if (rerun.refusal()) {
        verdict.reason = *rerun.refusal();
        return verdict;
    }
    if (verdict.rerunScore != claimed) {
        verdict.reason = "the final score differs from the re-run: the file says " +
                         std::to_string(claimed) + ", the rules make " +
                         std::to_string(verdict.rerunScore);
        return verdict;
    }
    verdict.verified = true;
    return verdict;
}

std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::string& error) {
    // Cleared so that the message cannot carry an error left by an earlier call.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = std::string("cannot read the file: ") + std::strerror(errno);
        return std::nullopt;
    }
    // One byte past the bound is enough to refuse a file without reading it all.
    std::vector<std::uint8_t> bytes(MaxFileBytes + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    // Kept before fclose, which may change errno.
    const int errorNumber = errno;
    std::fclose(file);
    if (failed) {
        error = std::string("cannot read the file: ") + std::strerror(errorNumber);
        return std::nullopt;
    }
    // A file over the limit comes back as MaxFileBytes + 1 bytes, which readReplay refuses by its
    // size.
    bytes.resize(got);
    return bytes;
}

Verdict verifyFile(const std::string& path) {
    Verdict verdict;
    // A read error goes straight into the verdict's reason, and that verdict, without a header, is
    // what is returned.
    const auto bytes = readFile(path, verdict.reason);
    return bytes ? verify(*bytes) : verdict;
}

// Turns Latin-1 into UTF-8 for display. Control characters, 0x7F ... 0x9F among them, and the
// characters in alsoEscaped become \x and two hex digits, so a line feed is shown as \x0A and
// cannot break the line.
std::string printable(std::string_view latin1, std::string_view alsoEscaped) {
    constexpr std::string_view Hex = common::ascii::UpperHexDigits;
    std::string out;
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || alsoEscaped.find(ch) != std::string_view::npos) {
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 0xF];
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // From 0xA0 up, a Latin-1 byte is its own code point and takes two bytes in UTF-8:
            // 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string verdictLine(const Verdict& verdict) {
    std::string line;
    // There is no header when the file could not be read or was refused before its header was
    // complete; the line is then the verdict alone. The score shown is the one the file claims.
    if (verdict.header) {
        const Header& h = *verdict.header;
        line += h.game == Game::One ? "Game 1, player \"" : "Game 2, player \"";
        line += printable(h.player, Quoted);
        line += "\", score " + std::to_string(h.score) + ": ";
    }
    return line + (verdict.verified ? "verified" : "refused: " + verdict.reason);
}

} // namespace core::replay
