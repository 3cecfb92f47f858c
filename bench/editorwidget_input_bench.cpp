// Keys and double clicks through the editor widget, with the document
// window's settings, offscreen: 1,000 keys (letters, Return, Backspace,
// arrows) into the middle of a 100,000-line script, each followed by the
// event-loop turn that runs the highlighter's slice, timed without and with
// the paint that follows; then a double click on a bracket 1 MB from its
// partner and one in a 100,000-character word. A timed harness, run by
// hand: QT_QPA_PLATFORM=offscreen ./build/bench/editorwidget_input_bench
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/highlight/BuiltinDefinition.h"
#include "editor/highlight/HighlightDefinition.h"
#include "editor/qt/QtTimer.h"
#include "editor/support/EditorGlobals.h"
#include "editor/widget/CodeEditorWidget.h"

namespace {

using Clock = std::chrono::steady_clock;
using vornic::editor::CodeEditor;
using vornic::editor::CodeEditorWidget;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
    double median;
    double p99;
    double max;
};

Stats statsOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back()};
}

// A script of n lines in the language's shape: blocks, assignments, output.
std::string script(int n) {
    static const char* const kLines[] = {
        "if x > 10",
        "\techo \"value: \" & x",
        "\tx = x - 1",
        "end if",
        "// a comment line with some words",
        "select name, amount from sales where amount > 100",
        "for i = 1 to 10",
        "\ttotal = total + i * 2",
        "next",
        "print total",
    };
    std::string text;
    text.reserve(static_cast<size_t>(n) * 28);
    for (int i = 0; i < n; ++i) {
        text += kLines[i % 10];
        text += '\n';
    }
    return text;
}

// The document window's settings of its editor (its layout and Open).
void configure(CodeEditorWidget& w) {
    CodeEditor& e = *w.editor();
    e.Event_Open();
    e.AutoCloseBrackets = false;
    e.AutoIndentNewLines = true;
    e.setBackColor(vornic::editor::Color(0xFFFFFF));
    e.ClearHighlightedRangesOnTextChange = false;
    e.setDisplayDirtyLines(true);
    e.setDisplayLineNumbers(true);
    e.setDisplayRightMarginMarker(false);
    e.EnableAutocomplete = true;
    e.setGutterBackgroundColor(vornic::editor::Color(0xEEEEEE));
    e.HighlightMatchingBrackets = false;
    e.setIndentVisually(true);
    e.setKeepEntireTextIndented(true);
    e.setLeftMarginOffset(4);
    e.setLineNumbersTextFont("Monaco");
    e.setLineNumbersTextSize(10);
    e.setTextFont("Monaco");
    e.setTextSize(13);
    e.setIgnoreRepaint(false);
    auto definition = std::make_shared<vornic::editor::HighlightDefinition>();
    if (definition->LoadFromXml(std::string(vornic::editor::builtinHighlightDefinition()))) {
        e.setSyntaxDefinition(std::move(definition));
    }
}

// One key through the widget.
void key(QWidget& w, int k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(&w, &press);
}

void runKeys(bool paint) {
    CodeEditorWidget w;
    w.resize(360, 560);
    configure(w);
    w.show();
    w.editor()->setText(script(100000));
    // Let the first highlighting of the text finish.
    int turns = 0;
    for (; turns < 200000 && w.editor()->HighLighterTaskBusy(); ++turns) QCoreApplication::processEvents();
    std::printf("first highlighting: %d event-loop turns, %s\n", turns,
                w.editor()->HighLighterTaskBusy() ? "still running" : "done");
    w.editor()->setSelStart(w.editor()->TextLength() / 2);
    w.repaint();  // the lines in view, which the highlighter's slices colour
    // Shown, the event-loop turn after a key also paints (the control's
    // repaint request is an update()); hidden, it runs the slice alone.
    if (!paint) w.hide();

    const int64_t lengthBefore = w.editor()->TextLength();
    std::vector<double> times;
    std::vector<double> keyTimes;
    std::vector<double> sliceTimes;
    times.reserve(1000);
    const QString letters = QStringLiteral("abcdefghij");
    for (int i = 0; i < 1000; ++i) {
        int k = 0;
        QString text;
        switch (i % 20) {
            case 5: k = Qt::Key_Return; text = "\r"; break;
            case 9: k = Qt::Key_Backspace; text = "\b"; break;
            case 13: k = Qt::Key_Left; break;
            case 14: k = Qt::Key_Down; break;
            case 15: k = Qt::Key_Up; break;
            case 16: k = Qt::Key_Right; break;
            default: k = Qt::Key_A + (i % 10); text = letters.mid(i % 10, 1); break;
        }
        const auto start = Clock::now();
        key(w, k, text);
        const auto keyed = Clock::now();
        // The event-loop turn after it: the highlighter's slice, and the
        // paint when shown.
        QCoreApplication::processEvents();
        const auto sliced = Clock::now();
        times.push_back(ms(Clock::now() - start));
        keyTimes.push_back(ms(keyed - start));
        sliceTimes.push_back(ms(sliced - keyed));
    }
    std::printf("the keys changed the text by %lld characters\n",
                static_cast<long long>(w.editor()->TextLength() - lengthBefore));
    const Stats s = statsOf(times);
    const Stats k = statsOf(keyTimes);
    const Stats h = statsOf(sliceTimes);
    std::printf("1000 keys into line 50000 of 100000%s: median %.3f ms, p99 %.3f ms, max %.3f ms"
                " (the key alone: median %.3f, p99 %.3f; the turn after it: median %.3f, p99 %.3f)\n",
                paint ? " with the paint" : "", s.median, s.p99, s.max, k.median, k.p99, h.median, h.p99);
}

// A press and release at the offset's place twice: a double click.
double doubleClickAt(CodeEditorWidget& w, int64_t offset) {
    double x = 0;
    double y = 0;
    w.editor()->XYAtCharPos(offset, x, y);
    const QPointF at(x + 2, y - 3);
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    const auto start = Clock::now();
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    return ms(Clock::now() - start);
}

void runDoubleClicks() {
    CodeEditorWidget w;
    w.resize(360, 560);
    configure(w);
    w.show();
    // A bracket whose partner lies 1 MB of text further on.
    std::string text = "f(";
    text += script(40000);
    while (text.size() < (1u << 20) + 2) text += "x = 1\n";
    text += ")\n";
    w.editor()->setText(text);
    const double bracket = doubleClickAt(w, 1);
    std::printf("double click on a bracket 1 MB from its partner: %.3f ms (selected %lld characters)\n", bracket,
                static_cast<long long>(w.editor()->SelLength()));

    CodeEditorWidget w2;
    w2.resize(360, 560);
    configure(w2);
    w2.show();
    w2.editor()->setText("x " + std::string(100000, 'w') + " y");
    w2.editor()->setSelStart(50000);  // scrolls the place into view
    const double word = doubleClickAt(w2, 50000);
    std::printf("double click in a 100000-character word: %.3f ms (selected %lld characters from %lld)\n", word,
                static_cast<long long>(w2.editor()->SelLength()), static_cast<long long>(w2.editor()->SelStart()));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vornic::editor::installQtTimers();
    runKeys(false);
    runKeys(true);
    runDoubleClicks();
    return 0;
}
