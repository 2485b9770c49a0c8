/*
 * Tests how marks and edit states compare and how they are written to and read from JSON. A value
 * is encoded, decoded and compared with the original, and the exact bytes are checked where the
 * format itself matters. Decoding returns an optional, which must be empty for malformed or
 * incomplete input rather than hold a partly filled value. The edit state tests build on the mark
 * format, since a state embeds its marks.
 */
#include "document/editstate.h"
#include "marks.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The values are picked to break a careless encoder: fractions that need all their digits, very
// large and very small exponents, and text with quotes, a backslash and a line break. The number
// is 2^53 + 1, which a double would turn into 9007199254740992.
Mark sample()
{
    Mark m = makeMark(Tool::pen, { 0.1, 1.0 / 3.0 }, { 1e-300, -7.25 });
    m.points = { { 0.1, 1.0 / 3.0 }, { 2.5e17, 0.30000000000000004 }, { 1e-300, -7.25 } };
    m.text = QStringLiteral("Ünïcode \"quoted\" \\ line\nbreak");
    m.width = 6.123456789012345;
    m.number = 9007199254740993; // beyond 2^53
    return m;
}

// Stricter than ==, which treats 0.0 and -0.0 as equal.
bool sameBits(double x, double y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

} // namespace

TEST(Mark, comparesFieldByField)
{
    const Mark m = sample();
    Mark copy = m;
    EXPECT_EQ(copy, m);

    copy.id = QUuid::createUuid();
    EXPECT_NE(copy, m) << "marks differing only in id";

    copy = m;
    copy.points.pop_back();
    EXPECT_NE(copy, m) << "points that are a prefix of the other's";

    copy = m;
    copy.a.rx() += 1e-12;
    EXPECT_NE(copy, m) << "coordinates compare exactly, not fuzzily";

    copy = m;
    copy.width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(copy, copy) << "a width that is not a number equals nothing";
}

TEST(Mark, jsonRoundTripKeepsEveryBit)
{
    const Mark m = sample();
    const auto back = Mark::fromJsonBytes(m.toJsonBytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
    EXPECT_TRUE(sameBits(back->a.y(), m.a.y()));
    EXPECT_TRUE(sameBits(back->points[1].y(), m.points[1].y()));
    EXPECT_EQ(back->number, m.number);
}

TEST(Mark, jsonHasTheNineKeysInOrderAndUpperCaseId)
{
    Mark m = makeMark(Tool::arrow, { 1, 2 }, { 3.5, 4 });
    m.id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    m.text = QStringLiteral("hi");
    // The order of the keys is part of the format. A QJsonObject sorts its keys and would put "a"
    // first, so the bytes are compared as a whole. The id was given in lower case and must come
    // out in upper case, without braces.
    EXPECT_EQ(m.toJsonBytes(),
        QByteArray("{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"tool\":\"arrow\","
                   "\"a\":[1,2],\"b\":[3.5,4],\"text\":\"hi\",\"colorHex\":\"FF2D2D\","
                   "\"width\":6,\"number\":0,\"points\":[]}"));
}

TEST(Mark, decodeFailsOnMissingKeysWrongTypesAndBadValues)
{
    const QJsonObject good = makeMark(Tool::box, { 1, 2 }, { 30, 40 }).toJson();
    // The unchanged object must decode first, otherwise the failures below would prove nothing
    // about the one key each case changes.
    ASSERT_TRUE(Mark::fromJson(good));

    struct Case
    {
        const char *name;
        const char *key;
        QJsonValue value; // undefined: remove the key
    };
    // Nothing is filled in or converted: a missing key, a number given as a string and 1.5 as a
    // whole number all fail. Tool names are case sensitive, so "Arrow" is unknown. QUuid itself
    // accepts an id in braces, so the decoder has to refuse that form on its own. One bad point
    // spoils the whole mark.
    const Case cases[] = {
        { "no points", "points", QJsonValue::Undefined },
        { "no id", "id", QJsonValue::Undefined },
        { "no width", "width", QJsonValue::Undefined },
        { "id with braces", "id", QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}") },
        { "id not a uuid", "id", QStringLiteral("not-a-uuid") },
        { "id a number", "id", 12 },
        { "unknown tool", "tool", QStringLiteral("Arrow") },
        { "point of three", "a", QJsonArray { 1, 2, 3 } },
        { "point of strings", "b", QJsonArray { "1", "2" } },
        { "text a number", "text", 3 },
        { "width a string", "width", QStringLiteral("6") },
        { "number not whole", "number", 1.5 },
        { "number a string", "number", QStringLiteral("1") },
        { "points not an array", "points", QJsonObject {} },
        { "points with a bad point", "points", QJsonArray { QJsonArray { 1 } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject o = good;
        if (c.value.isUndefined())
            o.remove(QLatin1String(c.key));
        else
            o.insert(QLatin1String(c.key), c.value);
        EXPECT_FALSE(Mark::fromJson(o));
    }

    QJsonObject extra = good;
    extra.insert(QStringLiteral("future"), true);
    EXPECT_TRUE(Mark::fromJson(extra)) << "extra keys are ignored";
    QJsonObject lower = good;
    lower.insert(QStringLiteral("id"), QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_TRUE(Mark::fromJson(lower)) << "lower-case hex digits read";
}

TEST(Mark, malformedJsonNeverDecodes)
{
    const QByteArray good = makeMark(Tool::line, { 1, 2 }, { 30, 40 }).toJsonBytes();
    // Some of these are valid JSON of the wrong kind, such as an array or null. The last one needs
    // its length given, because it contains a zero byte that would otherwise end the string.
    const QByteArray inputs[] = { "", "{", "[]", "null", "\"arrow\"", "{\"id\":}",
        good.left(good.size() / 2), good + "garbage", QByteArray("\xff\xfe\x00", 3) };
    for (const QByteArray &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_FALSE(Mark::fromJsonBytes(input));
        EXPECT_FALSE(EditState::fromJsonBytes(input));
    }
    // Every truncation of a valid document fails cleanly.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(Mark::fromJsonBytes(good.left(n)));
}

TEST(EditState, jsonRoundTripWithAndWithoutCrop)
{
    EditState state;
    state.marks = { makeMark(Tool::box, { 1, 2 }, { 30, 40 }), textMark(QStringLiteral("a b")) };
    // Without a crop the key is left out, not written as null.
    EXPECT_FALSE(state.toJsonBytes().contains("crop"));
    EXPECT_EQ(EditState::fromJsonBytes(state.toJsonBytes()), state);

    state.crop = QRectF(0.5, 1, 51, 31.25);
    // The first pair is the top left corner and the second is the width and height, not the
    // opposite corner.
    EXPECT_TRUE(state.toJsonBytes().endsWith(",\"crop\":[[0.5,1],[51,31.25]]}"));
    EXPECT_EQ(EditState::fromJsonBytes(state.toJsonBytes()), state);
}

TEST(EditState, decodeRules)
{
    const QByteArray mark = makeMark(Tool::box, { 1, 2 }, { 30, 40 }).toJsonBytes();
    struct Case
    {
        QByteArray json;
        bool decodes;
        bool cropped;
    };
    // A crop that is missing or null means no crop, but one of the wrong shape fails the whole
    // state, as does a single bad mark. The marks key is required even when there are none.
    const Case cases[] = {
        { "{\"marks\":[]}", true, false },
        { "{\"marks\":[],\"crop\":null}", true, false },
        { "{\"marks\":[],\"crop\":[[1,2],[3,4]]}", true, true },
        { "{\"marks\":[" + mark + "]}", true, false },
        { "{}", false, false },
        { "{\"marks\":{}}", false, false },
        { "{\"marks\":[{}]}", false, false },
        { "{\"marks\":[],\"crop\":[1,2,3,4]}", false, false },
        { "{\"marks\":[],\"crop\":[[1,2]]}", false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const auto state = EditState::fromJsonBytes(c.json);
        ASSERT_EQ(state.has_value(), c.decodes);
        if (state) {
            EXPECT_EQ(state->crop.has_value(), c.cropped);
        }
    }
}
