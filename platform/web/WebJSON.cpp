// JSON between our values and the pages: written by hand for script text,
// read with Qt's parser.
#include "platform/web/WebBackend_p.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pf {

namespace {

// Turns a Value into JSON text for a script, and page answers back into Values. Writing is one
// recursive pass: jsonText hands an empty string to writeJSON, which appends to it and calls
// itself for array elements and dictionary entries. Reading goes through Qt's types: valueOfJSON
// and valueOfVariant both end in fromQJson, which recurses the same way. The round trip is not
// exact: data comes back as a base64 string, a date as a number and an object as nil.
void writeJSONString(std::string& out, const std::string& s) {
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        // Bytes are compared unsigned: where char is signed, UTF-8 bytes above 0x7F would be
        // negative and would pass the control character test below.
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '/': // keeps "</script>" out of page text
            // Only a slash right after '<' is escaped, so "</b>" becomes "<\/b>" while "a/b" stays
            // as it is; a JSON reader takes both forms for the same slash.
            out += (i > 0 && s[i - 1] == '<') ? "\\/" : "/";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
                // U+2028 and U+2029 end a line in older script parsers.
                out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // The escape stands for all three UTF-8 bytes: two are skipped here and the loop's
                // own step skips the third.
                i += 2;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

// JSON has no NaN or infinity, so both become null. For the rest, to_chars gives the shortest text
// that reads back as the same double, and a whole number such as 5.0 comes out as "5". It writes
// no closing NUL, hence the append up to res.ptr.
void writeNumber(std::string& out, double d) {
    if (!std::isfinite(d)) { out += "null"; return; }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, res.ptr);
}

void writeJSON(std::string& out, const Value& v) {
    switch (v.type()) {
    case Value::Type::Nil:
    case Value::Type::Object: out += "null"; break;
    case Value::Type::Bool: out += v.boolValue() ? "true" : "false"; break;
    case Value::Type::Integer: {
        char buf[32];
        auto res = std::to_chars(buf, buf + sizeof buf, v.integerValue());
        out.append(buf, res.ptr);
        break;
    }
    case Value::Type::Real: writeNumber(out, v.realValue()); break;
    case Value::Type::String: writeJSONString(out, v.stringValue()); break;
    case Value::Type::Data: {
        const Data& d = v.dataValue();
        QByteArray b(reinterpret_cast<const char*>(d.data()), qsizetype(d.size()));
        writeJSONString(out, b.toBase64().toStdString());
        break;
    }
    case Value::Type::Date: writeNumber(out, v.dateValue().unixSeconds()); break;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (const Value& e : v.arrayValue()) {
            if (!first) out += ',';
            first = false;
            writeJSON(out, e);
        }
        out += ']';
        break;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        for (const auto& [k, e] : v.dictionaryValue()) {
            if (!first) out += ',';
            first = false;
            writeJSONString(out, k);
            out += ':';
            writeJSON(out, e);
        }
        out += '}';
        break;
    }
    }
}

Value fromQJson(const QJsonValue& j) {
    switch (j.type()) {
    case QJsonValue::Bool: return Value(j.toBool());
    case QJsonValue::Double: {
        double d = j.toDouble();
        // JSON has one number type, so whole values below 2^53 in size become integers: 3.0 gives
        // the integer 3, while 2.5 stays real. From 2^53 on, a double can no longer tell all
        // neighbouring integers apart; the bound also keeps the cast to long long in range.
        if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0) return Value(static_cast<long long>(d));
        return Value(d);
    }
    case QJsonValue::String: return Value(j.toString().toStdString());
    case QJsonValue::Array: {
        Array a;
        for (const QJsonValue& e : j.toArray()) a.push_back(fromQJson(e));
        return Value(std::move(a));
    }
    case QJsonValue::Object: {
        Dictionary d;
        const QJsonObject o = j.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) d[it.key().toStdString()] = fromQJson(it.value());
        return Value(std::move(d));
    }
    // Null and undefined both end here as nil.
    default: return Value();
    }
}

} // namespace

namespace web {

std::string jsonText(const Value& value) {
    std::string out;
    writeJSON(out, value);
    return out;
}

Value valueOfVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return Value();
    return fromQJson(QJsonValue::fromVariant(v));
}

std::optional<Value> valueOfJSON(const std::string& text) {
    QJsonParseError err{};
    // A QJsonDocument has an array or an object at its top, so the text is wrapped to let a bare
    // value through: "5" is parsed as "[5]". Exactly one element must come out. Empty text gives
    // "[]" with none and "1,2" gives two, so both are refused like malformed text.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + QByteArray::fromStdString(text) + "]", &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
    return fromQJson(doc.array().at(0));
}

} // namespace web

} // namespace pf
