// The result view on the real engine, offscreen: pages render (a result
// table, a 1.6 MB page whole), scripts do not run, nothing remote loads,
// a clicked link goes to the opener, relative links resolve against the
// base, and a load of what is shown does nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "../WaitFor.h"
#include "app/run/ResultPage.h"
#include "app/run/ResultView.h"

namespace vornic::app {
namespace {

using testing::waitFor;

// Loads html and waits for the engine to finish; false on a failed load.
bool loadAndWait(ResultView& view, const std::string& html, const QUrl& base = {}) {
    bool finished = false, ok = false;
    const auto c = QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool success) {
        finished = true;
        ok = success;
    });
    view.Load(std::make_shared<const std::string>(html), base);
    const bool came = waitFor([&] { return finished; });
    QObject::disconnect(c);
    return came && ok;
}

bool blank(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first) return false;
    return true;
}

// The rendered view, once two grabs in a row agree and show something.
QImage settledGrab(ResultView& view) {
    QImage last;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
        QImage now = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!now.isNull() && !blank(now) && now == last) return now;
        last = std::move(now);
    }
    return last;
}

int countPixels(const QImage& image, const std::function<bool(QRgb)>& match) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += match(image.pixel(x, y));
    return n;
}

// Whether the view comes to show what counted says within 20 s: the engine
// paints a loaded page (and decodes its pictures) in its own time, and on a
// loaded machine a grab may still show the page before.
bool comesToShow(ResultView& view, const std::function<bool(int)>& counted, bool (*match)(QRgb)) {
    return waitFor([&] { return counted(countPixels(view.grab().toImage().convertToFormat(QImage::Format_RGB32), match)); },
                   20000);
}

bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
bool isDark(QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; }

QString plainText(ResultView& view) {
    QString text;
    bool done = false;
    view.page()->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    waitFor([&] { return done; });
    return text;
}

// A folder with a red picture beside a script document.
struct ScriptFolder {
    QTemporaryDir dir;
    ScriptFolder() {
        QImage red(60, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        red.save(dir.filePath("pic.png"));
    }
    QUrl base() const { return QUrl::fromLocalFile(dir.filePath("script.vnx")); }
};

class ResultViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<ResultView>(nullptr, [this](const QUrl& url) { opened.push_back(url); });
        view->resize(700, 500);
        view->show();
    }
    std::unique_ptr<ResultView> view;
    std::vector<QUrl> opened;
};

TEST_F(ResultViewTest, ARenderedResultTable) {
    const std::string page = BuildResultPage(
        "{| class=\"datatable\"\n! name !! qty\n|-\n| apple || 3\n|-\n| pear || 5\n|}\n");
    ASSERT_NE(page.find("<table"), std::string::npos);
    ASSERT_TRUE(loadAndWait(*view, page));
    const QImage image = settledGrab(*view);
    ASSERT_FALSE(blank(image));
    EXPECT_GT(countPixels(image, isDark), 200) << "borders and text of the table";
    const QString text = plainText(*view);
    EXPECT_TRUE(text.contains("apple")) << text.toStdString();
    EXPECT_TRUE(text.contains("pear"));
}

TEST_F(ResultViewTest, ScriptsInThePageDoNotRun) {
    ASSERT_TRUE(loadAndWait(*view, "<p id='x'>before</p><script>document.getElementById('x').textContent="
                                   "'after';</script><noscript>no scripts</noscript>"));
    const QString text = plainText(*view);
    EXPECT_TRUE(text.contains("before")) << text.toStdString();
    EXPECT_FALSE(text.contains("after"));
}

TEST_F(ResultViewTest, NothingRemoteIsLoaded) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.serverPort());
    const int refusedBefore = ResultView::refusedRequests();
    ASSERT_TRUE(loadAndWait(*view, "<link rel='stylesheet' href='" + origin + "/s.css'><img src='" + origin +
                                       "/a.png'><iframe src='" + origin + "/f.html'></iframe><p>text</p>"));
    QTest::qWait(300);
    EXPECT_FALSE(server.hasPendingConnections()) << "no connection reached the server";
    EXPECT_GE(ResultView::refusedRequests() - refusedBefore, 2);
}

TEST_F(ResultViewTest, AClickedLinkGoesToTheOpener) {
    ASSERT_TRUE(loadAndWait(*view, "<body style='margin:0'><a href='https://example.invalid/doc' "
                                   "style='display:block;width:700px;height:500px;background:red'>link</a></body>"));
    settledGrab(*view);
    QWidget* target = view->focusProxy() ? view->focusProxy() : view.get();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }, 5000));
    EXPECT_EQ(opened.front(), QUrl("https://example.invalid/doc"));
    EXPECT_TRUE(plainText(*view).contains("link")) << "the view stays on its page";
}

TEST_F(ResultViewTest, RelativeLinksResolveAgainstTheBase) {
    ScriptFolder folder;
    ASSERT_TRUE(loadAndWait(*view, "<body style='margin:0'><img src='pic.png'></body>", folder.base()));
    EXPECT_TRUE(comesToShow(*view, [](int red) { return red > 1500; }, isRed)) << "the picture beside the script";
    ASSERT_TRUE(loadAndWait(*view, "<body style='margin:0'><img src='pic.png'><p>x</p></body>"));
    EXPECT_TRUE(plainText(*view).contains("x"));
    EXPECT_TRUE(comesToShow(*view, [](int red) { return red == 0; }, isRed)) << "without a base nothing resolves";
    EXPECT_EQ(countPixels(settledGrab(*view), isRed), 0) << "and it stays so";
}

TEST_F(ResultViewTest, APageOfOnePointSixMegabytesShowsWholeWithItsBase) {
    ScriptFolder folder;
    std::string rows;
    int n = 0;
    while (rows.size() < 1'600'000) rows += "|-\n| row " + std::to_string(n++) + " || \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n";
    const std::string page = BuildResultPage("<img src=\"pic.png\">\n{| class=\"datatable\"\n" + rows + "|}\nlast line\n");
    ASSERT_GT(page.size(), 1'600'000u);
    ASSERT_FALSE(ResultView::FitsInline(page));
    ASSERT_TRUE(loadAndWait(*view, page, folder.base()));
    EXPECT_EQ(view->fileLoadCount(), 1);
    const QString text = plainText(*view);
    EXPECT_TRUE(text.contains(QString::fromUtf8("row " + std::to_string(n - 1) + "\t\xC3\xA9t\xC3\xA9 \xE2\x82\xAC")))
        << text.right(200).toStdString();
    EXPECT_TRUE(text.endsWith("last line")) << text.right(100).toStdString();
    EXPECT_TRUE(comesToShow(*view, [](int red) { return red > 1500; }, isRed)) << "the base still holds";
}

TEST_F(ResultViewTest, ALoadOfWhatIsShownDoesNothing) {
    auto html = std::make_shared<const std::string>("<p>same</p>");
    const QUrl base("file:///tmp/a.vnx");
    view->Load(html, base);
    view->Load(html, base);
    view->Load(std::make_shared<const std::string>("<p>same</p>"), base);
    EXPECT_EQ(view->loadCount(), 1);
    view->Load(html, QUrl("file:///tmp/b.vnx"));
    view->Load(std::make_shared<const std::string>("<p>other</p>"), QUrl("file:///tmp/b.vnx"));
    EXPECT_EQ(view->loadCount(), 3);
}

TEST(ResultViewPage, InlineLimitAndBaseElement) {
    EXPECT_TRUE(ResultView::FitsInline(std::string(2'000'000, 'a')));
    EXPECT_FALSE(ResultView::FitsInline(std::string(2'100'000, 'a')));
    EXPECT_TRUE(ResultView::FitsInline(std::string(690'000, '<')));
    EXPECT_FALSE(ResultView::FitsInline(std::string(700'000, '<'))) << "percent-encoded thrice";
    const QUrl base = QUrl::fromLocalFile("/a b/s\"x.vnx");
    EXPECT_EQ(ResultView::WithBase("<!DOCTYPE html><p>", base),
              "<!DOCTYPE html><base href=\"file:///a%20b/s%22x.vnx\"><p>");
    EXPECT_EQ(ResultView::WithBase("abc<p class='error'>", base), "<base href=\"file:///a%20b/s%22x.vnx\">abc<p class='error'>");
}

}  // namespace
}  // namespace vornic::app
