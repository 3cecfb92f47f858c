// Long lines measured with real fonts: the halving hit test gives what the
// one-by-one scan gives, and a long run cut to the view is drawn where the
// whole run would be.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "editor/buffer/GapBuffer.h"
#include "editor/lines/LineManager.h"
#include "editor/lines/PrefixWidths.h"
#include "editor/lines/TextLine.h"
#include "editor/qt/QtGraphics.h"

namespace vornic::editor {
namespace {

// Compares two ways of handling long lines with slower, plainer references, using fonts as Qt
// really measures them. One test sets FirstOffsetReachingX against a scan over prefix widths, for
// x from 0 to just past the line's end. The other paints a run that starts far left of the view
// and compares the pixels with a direct DrawString of the whole run. Both clear PrefixWidths
// before they start and after they finish, since it is shared between tests.
struct OneLineDoc {
    explicit OneLineDoc(const std::string& text) {
        buffer->setText(text);
        lines = std::make_shared<LineManager>(buffer, 4);
        lines->setText(buffer->Length());
    }
    TextLine& line() { return *lines->getLine(0); }
    std::shared_ptr<GapBuffer> buffer = std::make_shared<GapBuffer>();
    std::shared_ptr<LineManager> lines;
};

// A separator follows each word: a tab after every fifth one if tabs is set, otherwise an
// underscore. Twelve words with tabs give 63 characters, two of them tabs; 220 without give 1,103
// characters and no blank at all.
std::string sentence(size_t words, bool tabs) {
    static const char* const kWords[] = {"select", "Wavy", "fill-in", "tt", "MMW", "ij", "quota", "AVA"};
    std::string text;
    for (size_t i = 0; i < words; ++i) {
        text += kWords[i % 8];
        text += tabs && i % 5 == 4 ? "\t" : "_";
    }
    return text;
}

TEST(LongLinesQtTest, HalvingFindsWhatTheScanFindsInProportionalAndMonospacedFonts) {
    PrefixWidths::forgetAll();
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    for (const char* font : {"System", "Monaco", "arial"}) {
        QtGraphics g(painter, 10, 10);
        g.setTextFont(font);
        g.setTextSize(13);
        // A short line of words and tabs, and a long run of 1,100 characters.
        for (const std::string& text : {sentence(12, true), "x " + sentence(220, false)}) {
            OneLineDoc doc(text);
            TextLine& line = doc.line();
            line.Paint(*doc.buffer, g, 0, 20, Color(), false, 0, 0, true, false);
            const int64_t n = line.Length();
            const auto total = static_cast<int64_t>(line.TextWidth(*doc.buffer, g, false, n));
            int64_t scan = 0;
            // Offsets already passed fell short of a smaller x, so scan never has to move back.
            // Widths are cut to whole pixels: prefixes of 0, 7.8 and 15.6 count as 0, 7 and 15, so
            // x 7 gives offset 1 and x 8 gives 2. Past the total width the expected answer is n +
            // 1.
            for (int64_t x = 0; x <= total + 3; x += 1) {
                while (scan <= n && static_cast<int64_t>(line.TextWidth(*doc.buffer, g, false, scan)) < x) ++scan;
                ASSERT_EQ(line.FirstOffsetReachingX(*doc.buffer, g, false, 0, x), scan)
                    << font << ", " << n << " characters, x " << x;
            }
        }
    }
    PrefixWidths::forgetAll();
}

TEST(LongLinesQtTest, ALongRunCutToTheViewLandsWhereTheWholeRunWouldBe) {
    PrefixWidths::forgetAll();
    std::string run;
    for (int i = 0; i < 3000; ++i) run += static_cast<char>('A' + i % 26);
    const auto draw = [&](bool cut) {
        QImage image(300, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QtGraphics g(painter, 300, 30);
        g.setTextFont("Monaco");
        g.setTextSize(13);
        if (cut) {
            OneLineDoc doc(run);
            // At roughly 8 pixels a character, starting at -12000 puts a character near offset
            // 1,500 at the left edge, so the run goes on beyond both sides of the view.
            doc.line().Paint(*doc.buffer, g, -12000, 20, Color(), false, 0, 0, true, false);
        } else {
            g.setForeColor(Color());
            g.DrawString(run, -12000, 20);
        }
        // The painter must let go of the image before the image is handed back.
        painter.end();
        return image;
    };
    const QImage cut = draw(true);
    const QImage whole = draw(false);
    int differing = 0, inked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 300; ++x) {
            if (qGray(whole.pixel(x, y)) < 128) ++inked;
            // A grey difference of up to 64 is allowed, so slight changes in edge smoothing do not
            // count as a moved glyph.
            if (std::abs(qGray(cut.pixel(x, y)) - qGray(whole.pixel(x, y))) > 64) ++differing;
        }
    // Two blank images would agree perfectly; asking for more than 300 dark pixels out of 9,000
    // rules that out.
    EXPECT_GT(inked, 300) << "the view shows glyphs";
    EXPECT_LT(differing, 10) << "the cut run's glyphs sit where the whole run puts them";
    PrefixWidths::forgetAll();
}

}  // namespace
}  // namespace vornic::editor
