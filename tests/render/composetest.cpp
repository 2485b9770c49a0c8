/*
 * Checks how blur and pixelate marks are combined with the other marks into a finished picture. An
 * effect mark is first reduced to a whole-pixel area, a piece is made from that area of the
 * unmarked picture, and the pieces are painted before the remaining marks. Pieces can also be
 * handed in ready-made, keyed by mark id, or left to a callback when they are absent. The tests
 * follow that path from the area through the painting to the making of a piece.
 */
#include "render/compose.h"

#include "pixels.h"
#include "render/effects.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// An empty area means that the mark draws no effect at all.
struct AreaCase
{
    const char *name;
    Mark mark;
    std::optional<QRect> area;
};

// Flattens `marks` onto `base` the way the finished picture is made.
QImage composed(
    const QImage &base, const std::vector<Mark> &marks, const Render::Pieces &pieces = {})
{
    // Painting happens on a copy, so that pieces are cut from an unmarked base and an effect never
    // picks up marks or other effects.
    QImage image = base.copy();
    paintOn(image, [&](QPainter &painter) {
        Render::drawEffects(painter, marks, base, pieces);
        Render::drawMarks(painter, marks);
    });
    return image;
}

// The stripes are three pixels wide and strongly contrasting, so that blurring or pixelating
// visibly changes the pixels the tests look at.
QImage stripes(int w, int h)
{
    return bitmapOf(w, h, [](int x, int) {
        return (x / 3) % 2 ? Px { 255, 255, 255, 255 } : Px { 0, 0, 120, 255 };
    });
}

} // namespace

TEST(RenderCompose, effectAreaIsTheRoundedRectangleClippedToThePicture)
{
    const QSize picture(100, 80);
    // The smaller edges round down and the larger ones up, then the result is clipped, and only
    // then must both sides be at least 4. So 10.9 to 13.1 becomes 10 to 14 and is kept, while 97
    // to 140 is clipped to 97 to 100, 3 wide, and skipped.
    const AreaCase cases[] = {
        { "whole pixels", makeMark(Tool::blur, { 10, 10 }, { 30, 20 }), QRect(10, 10, 20, 10) },
        { "corners in any order", makeMark(Tool::pixelate, { 30, 20 }, { 10, 10 }),
            QRect(10, 10, 20, 10) },
        { "rounded outwards", makeMark(Tool::blur, { 10.6, 10.2 }, { 19.1, 19.9 }),
            QRect(10, 10, 10, 10) },
        { "4 x 4 is kept", makeMark(Tool::pixelate, { 10, 10 }, { 14, 14 }), QRect(10, 10, 4, 4) },
        { "3 high is skipped", makeMark(Tool::pixelate, { 10, 10 }, { 60, 13 }), std::nullopt },
        { "3 wide is skipped", makeMark(Tool::blur, { 10, 10 }, { 13, 60 }), std::nullopt },
        { "2.2 rounding out to 4 is kept", makeMark(Tool::blur, { 10.9, 10.9 }, { 13.1, 13.1 }),
            QRect(10, 10, 4, 4) },
        { "partly outside is clipped", makeMark(Tool::blur, { -20, 70 }, { 30, 120 }),
            QRect(0, 70, 30, 10) },
        { "clipped under 4 is skipped", makeMark(Tool::blur, { 97, 10 }, { 140, 50 }),
            std::nullopt },
        { "wholly outside is skipped", makeMark(Tool::blur, { 120, 10 }, { 140, 50 }),
            std::nullopt },
        { "no area is skipped", makeMark(Tool::blur, { 20, 20 }, { 20, 20 }), std::nullopt },
        { "other tools have none", makeMark(Tool::redact, { 10, 10 }, { 30, 20 }), std::nullopt },
        { "not a number", makeMark(Tool::blur, { std::nan(""), 10 }, { 30, 20 }), std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Render::effectArea(c.mark, picture), c.area);
    }
}

TEST(RenderCompose, effectsLieUnderEveryOtherMarkWhateverTheOrder)
{
    const QImage base = stripes(120, 80);
    // The redact mark comes first in the list, so painting in list order would let the effect
    // cover it.
    const Mark redact = makeMark(Tool::redact, { 30, 20 }, { 60, 50 });
    for (const Tool effect : { Tool::blur, Tool::pixelate }) {
        SCOPED_TRACE(Tools::rawValue(effect).toStdString());
        const Mark mark = makeMark(effect, { 10, 10 }, { 100, 70 });
        const QImage image = composed(base, { redact, mark });
        EXPECT_EQ(pixelAt(image, 45, 35), (Px { 0, 0, 0, 255 }));
        // Around the redact box the piece shows, made from the unmarked picture.
        const QImage piece = *Render::makePiece(base, mark);
        // Piece coordinates start at the corner of the area: (80, 60) in the picture less (10, 10)
        // is (70, 50) in the piece.
        EXPECT_EQ(pixelAt(image, 80, 60), pixelAt(piece, 70, 50));
        EXPECT_NE(pixelAt(image, 80, 60), pixelAt(base, 80, 60));
        // Outside the effect the picture is untouched.
        EXPECT_EQ(pixelAt(image, 5, 5), pixelAt(base, 5, 5));
    }
}

TEST(RenderCompose, aLaterPieceCoversAnEarlierOneAndNeitherCompounds)
{
    const QImage base = stripes(120, 80);
    const Mark blur = makeMark(Tool::blur, { 0, 0 }, { 80, 80 });
    const Mark pixelate = makeMark(Tool::pixelate, { 40, 0 }, { 120, 80 });
    const QImage image = composed(base, { blur, pixelate });
    const QImage blurPiece = *Render::makePiece(base, blur);
    const QImage pixelPiece = *Render::makePiece(base, pixelate);
    EXPECT_EQ(pixelAt(image, 20, 40), pixelAt(blurPiece, 20, 40));
    // The two areas overlap from x = 40 to 80. At x = 60 the pixel must match a piece made from
    // the plain base, at 60 - 40 = 20; pixelating the already blurred picture would fail here.
    EXPECT_EQ(pixelAt(image, 60, 40), pixelAt(pixelPiece, 20, 40));
    EXPECT_EQ(pixelAt(image, 100, 40), pixelAt(pixelPiece, 60, 40));
}

TEST(RenderCompose, tooSmallEffectsDrawNothing)
{
    const QImage base = stripes(60, 40);
    // From y = 5 to 8 the area is 3 high and skipped; the 4 x 4 area below is just large enough to
    // change the picture.
    EXPECT_TRUE(
        samePixels(composed(base, { makeMark(Tool::pixelate, { 5, 5 }, { 55, 8 }) }), base));
    EXPECT_NE(composed(base, { makeMark(Tool::pixelate, { 5, 5 }, { 9, 9 }) }), base);
}

TEST(RenderCompose, piecesComeFromTheMapAndAreStretchedIntoTheArea)
{
    const QImage base = stripes(60, 40);
    const Mark mark = makeMark(Tool::pixelate, { 10.5, 10.5 }, { 29.5, 29.5 });
    // A single green pixel stands in for the piece. Green does not occur in the stripes, so
    // finding it proves that the map was used, and its extent shows the stretching: 10.5 to 29.5
    // rounds out to 10 to 30.
    const Render::Pieces pieces { { mark.id, filled(1, 1, { 0, 200, 0, 255 }) } };
    const QImage image = composed(base, { mark }, pieces);
    EXPECT_EQ(inkBox(image,
                  [](Px p) {
                      return p == Px { 0, 200, 0, 255 };
                  }),
        QRect(10, 10, 20, 20));
}

TEST(RenderCompose, missingPiecesAreLeftToTheCaller)
{
    const QSize picture(60, 40);
    const Mark ready = makeMark(Tool::blur, { 0, 0 }, { 10, 10 });
    const Mark pending = makeMark(Tool::pixelate, { -10, 20 }, { 20, 30 });
    const Mark tiny = makeMark(Tool::blur, { 30, 30 }, { 32, 32 });
    const Render::Pieces pieces { { ready.id, filled(10, 10, { 0, 0, 0, 255 }) } };
    std::vector<std::pair<QUuid, QRect>> asked;
    QImage image = filled(60, 40, { 255, 255, 255, 255 });
    paintOn(image, [&](QPainter &painter) {
        // Given only the picture's size, this overload has no pixels to make a piece from and
        // reports the gap instead. The callback gets the pending mark with its clipped area; the
        // ready mark is in the map, and the 2 x 2 mark has no area to ask for.
        Render::drawEffects(painter, { ready, pending, tiny }, picture, pieces,
            [&](QPainter &, const Mark &mark, const QRect &area) {
                asked.emplace_back(mark.id, area);
            });
    });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, pending.id);
    EXPECT_EQ(asked[0].second, QRect(0, 20, 20, 10));
    EXPECT_EQ(pixelAt(image, 5, 5), (Px { 0, 0, 0, 255 }));
    // Without a function, missing pieces draw nothing.
    QImage plain = filled(60, 40, { 255, 255, 255, 255 });
    paintOn(plain, [&](QPainter &painter) {
        Render::drawEffects(painter, { pending }, picture, {}, nullptr);
    });
    EXPECT_TRUE(samePixels(plain, filled(60, 40, { 255, 255, 255, 255 })));
}

TEST(RenderCompose, makePieceCutsTheClippedAreaOutOfTheBase)
{
    const QImage base = bitmapOf(50, 40, [](int x, int y) { return noise(x, y); });
    const Mark blur = makeMark(Tool::blur, { 30, -5 }, { 70, 20 });
    const auto piece = Render::makePiece(base, blur);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->size(), QSize(20, 20));
    // The area is cut out first and blurred afterwards, so pixels beyond its edge do not bleed
    // into the piece. The mark's 30 to 70 by -5 to 20 is clipped to 20 x 20 at (30, 0).
    EXPECT_TRUE(samePixels(Effects::blurred(base.copy(30, 0, 20, 20)), *piece));
    // No piece results when the mark lies outside the 50-pixel-wide picture, when its tool is not
    // an effect, or when the base is a null image.
    EXPECT_FALSE(Render::makePiece(base, makeMark(Tool::blur, { 60, 0 }, { 90, 20 })));
    EXPECT_FALSE(Render::makePiece(base, makeMark(Tool::redact, { 0, 0 }, { 20, 20 })));
    EXPECT_FALSE(Render::makePiece(QImage(), blur));
}
