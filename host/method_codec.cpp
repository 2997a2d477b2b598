/*
 * Writes method calls and answers as tagged bytes and reads them back. A value is one tag byte
 * followed by its payload, and texts and lists carry a length first; a call is the method text and
 * then its argument, while an answer starts with an envelope byte. The put functions append to a
 * buffer, and Reader walks the same layout with a cursor, so a change on one side needs its match
 * on the other. Decoding succeeds only if every read works and no bytes are left over.
 */
#include "method_codec.h"

#include <cstring>

namespace vantric::MethodCodec {

namespace {

// The numbers are the encoded form itself, so reordering the names changes what both directions
// understand. The method "ab" with the argument true becomes 02 61 62 02: length, two letters,
// then True.
enum Tag : std::uint8_t { Null = 0, False, True, Int, Real, Text, List, Absent };
enum Envelope : std::uint8_t { Success = 0, Error = 1 };

void putSize(Bytes &out, std::uint64_t size)
{
    // Seven bits a byte, the high bit says more follow.
    do {
        // The lowest seven bits go first: 300 leaves 44, written as 0xAC with the high bit set,
        // and then 2, written as 0x02. Zero still needs one byte, hence the test at the end of the
        // loop.
        std::uint8_t byte = size & 0x7f;
        size >>= 7;
        out.push_back(size ? byte | 0x80 : byte);
    } while (size);
}

void putRaw(Bytes &out, const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void putText(Bytes &out, const std::string &text)
{
    putSize(out, text.size());
    putRaw(out, text.data(), text.size());
}

void putValue(Bytes &out, const EncodableValue &value)
{
    const auto &v = value.value;
    if (std::holds_alternative<std::monostate>(v)) {
        out.push_back(Null);
    } else if (const bool *flag = std::get_if<bool>(&v)) {
        out.push_back(*flag ? True : False);
    } else if (const std::int64_t *number = std::get_if<std::int64_t>(&v)) {
        out.push_back(Int);
        // The eight bytes are copied in the machine's own byte order, and Reader::raw() copies
        // them back the same way.
        putRaw(out, number, sizeof(*number));
    } else if (const double *real = std::get_if<double>(&v)) {
        out.push_back(Real);
        putRaw(out, real, sizeof(*real));
    } else if (const std::string *text = std::get_if<std::string>(&v)) {
        out.push_back(Text);
        putText(out, *text);
    } else {
        const auto &list = std::get<EncodableList>(v);
        out.push_back(List);
        putSize(out, list.size());
        for (const EncodableValue &item : list)
            putValue(out, item);
    }
}

void putOptional(Bytes &out, const std::optional<EncodableValue> &value)
{
    // Absent has its own tag, so a missing argument stays distinct from Null after a round trip.
    if (value)
        putValue(out, *value);
    else
        out.push_back(Absent);
}

// Reads from a byte string that may be short or malformed: every read says whether it worked.
class Reader {
public:
    explicit Reader(const Bytes &bytes) : _bytes(bytes) {}

    bool atEnd() const { return _at == _bytes.size(); }

    bool byte(std::uint8_t &out)
    {
        if (_at >= _bytes.size())
            return false;
        out = _bytes[_at++];
        return true;
    }

    bool size(std::uint64_t &out)
    {
        out = 0;
        // The shifts run from 0 to 63, which allows ten bytes; a tenth byte that still announces
        // another makes the read fail.
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t b = 0;
            if (!byte(b))
                return false;
            out |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80))
                return true;
        }
        return false;
    }

    bool raw(void *data, std::size_t count)
    {
        // The cursor never passes the end, so this subtraction cannot wrap, whereas adding a huge
        // count to the cursor could.
        if (count > _bytes.size() - _at)
            return false;
        std::memcpy(data, _bytes.data() + _at, count);
        _at += count;
        return true;
    }

    bool text(std::string &out)
    {
        std::uint64_t count = 0;
        // Checked at 64 bits before the casts below, so a large length is refused rather than
        // shortened to size_t.
        if (!size(count) || count > _bytes.size() - _at)
            return false;
        out.assign(reinterpret_cast<const char *>(_bytes.data() + _at), std::size_t(count));
        _at += std::size_t(count);
        return true;
    }

    // An absent value is answered as no value; depth bounds nesting of hostile input.
    bool optionalValue(std::optional<EncodableValue> &out, int depth = 0)
    {
        // The outermost value has depth 0, so a value inside 64 lists is still read and one inside
        // 65 is refused.
        std::uint8_t tag = 0;
        if (depth > 64 || !byte(tag))
            return false;
        switch (tag) {
        case Absent:
            out.reset();
            return true;
        case Null:
            out = EncodableValue();
            return true;
        case False:
            out = EncodableValue(false);
            return true;
        case True:
            out = EncodableValue(true);
            return true;
        case Int: {
            std::int64_t number = 0;
            if (!raw(&number, sizeof(number)))
                return false;
            out = EncodableValue(number);
            return true;
        }
        case Real: {
            double real = 0;
            if (!raw(&real, sizeof(real)))
                return false;
            out = EncodableValue(real);
            return true;
        }
        case Text: {
            std::string t;
            if (!text(t))
                return false;
            out = EncodableValue(std::move(t));
            return true;
        }
        case List: {
            std::uint64_t count = 0;
            // Each item takes at least its tag byte, so a count above the remaining bytes can be
            // refused before anything is read.
            if (!size(count) || count > _bytes.size() - _at)
                return false;
            EncodableList list;
            for (std::uint64_t i = 0; i < count; ++i) {
                std::optional<EncodableValue> item;
                // Absent is valid only in an optional place; as a list item it makes the whole
                // list fail, and putValue() never writes it there.
                if (!optionalValue(item, depth + 1) || !item)
                    return false;
                list.push_back(std::move(*item));
            }
            out = EncodableValue(std::move(list));
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Held by reference, so the bytes must outlive the reader.
    const Bytes &_bytes;
    std::size_t _at = 0;
};

} // namespace

Bytes encodeCall(const MethodCall &call)
{
    Bytes out;
    putText(out, call.method);
    putOptional(out, call.arguments);
    return out;
}

std::optional<MethodCall> decodeCall(const Bytes &bytes)
{
    Reader reader(bytes);
    MethodCall call;
    if (!reader.text(call.method) || !reader.optionalValue(call.arguments) || !reader.atEnd())
        return std::nullopt;
    return call;
}

Bytes encodeSuccess(const std::optional<EncodableValue> &value)
{
    // The braces make a vector holding the single envelope byte, not one of that length.
    Bytes out{Success};
    putOptional(out, value);
    return out;
}

Bytes encodeError(const MethodError &error)
{
    Bytes out{Error};
    putText(out, error.code);
    putText(out, error.message);
    putOptional(out, error.details);
    return out;
}

std::optional<MethodAnswer> decodeAnswer(const Bytes &bytes)
{
    MethodAnswer answer;
    // The default kind is already NotImplemented, so the empty answer needs no further decoding.
    if (bytes.empty())
        return answer;
    Reader reader(bytes);
    std::uint8_t envelope = 0;
    reader.byte(envelope);
    // Stays false for an envelope byte that is neither Success nor Error, which then yields
    // nullopt.
    bool ok = false;
    if (envelope == Success) {
        answer.kind = MethodAnswer::Kind::Success;
        ok = reader.optionalValue(answer.value);
    } else if (envelope == Error) {
        answer.kind = MethodAnswer::Kind::Error;
        ok = reader.text(answer.error.code) && reader.text(answer.error.message) &&
             reader.optionalValue(answer.error.details);
    }
    if (!ok || !reader.atEnd())
        return std::nullopt;
    return answer;
}

} // namespace vantric::MethodCodec
