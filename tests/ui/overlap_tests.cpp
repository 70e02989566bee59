// The overlap picture: the circle geometry as a pure function, and the picture beside the
// Duplicates pane after runs through the real main and progress windows, offscreen.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/OverlapPicture.h"
#include "ui/pane/Pane.h"
#include "ui/RunSession.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui_test_support.h"

namespace {

using namespace twinlex::uitest;
constexpr double kPi = std::numbers::pi;

// gtest looks for PrintTo in the namespace of the printed type, so this one serves the row structs
// of this unnamed namespace. A failing case then shows its row's name instead of a dump of bytes.
template <class Row>
    requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// Becomes the last part of a generated test's name. gtest accepts only letters, digits and
// underscores there and wants each name once per suite, so a new row needs a name of its own
// without spaces or dashes.
std::string rowName(const char* name) { return name; }

}  // namespace

// Defined outside the unnamed namespace because gtest finds it by argument-dependent lookup, which
// searches the namespace OverlapCounts belongs to. With it a failed comparison of counts reads as
// numbers.
void PrintTo(const OverlapCounts& c, std::ostream* os) {
    *os << "{only1 " << c.only1 << ", both " << c.both << ", only2 " << c.only2
        << (c.repeatsCounted ? ", repeats counted}" : "}");
}

namespace {

// ---- The lens and the centre distance ----------------------------------------------------------

// Two circles `d` apart and the area they share. Where that area fixes the distance, the
// centre distance for the area must give `d` back.
struct LensRow {
    const char* name;
    double r1, r2, d;
    double area;
    // False where a whole range of distances shares the same area: radii 1 and 2 share 0 at 3.5 as
    // well as at 3, and the whole smaller circle at 0.5 as well as at 1. The area alone cannot
    // give such a distance back.
    bool distanceFollows;
};

// The rows with touching circles mark the two ends of the range: at 1 + 2 = 3 the shared area has
// just reached 0, and at 2 - 1 = 1 the smaller circle is just wholly inside, with area pi. For
// unit circles one apart the area is 2 acos(1/2) - sqrt(4 - 1) / 2, about 1.228. In EqualHalves
// the circles share half of each, pi / 2.
const LensRow kLenses[] = {
    {"NoOverlap", 1, 2, 3, 0, true},
    {"Apart", 1, 2, 3.5, 0, false},
    {"FullContainment", 1, 2, 1, kPi, true},
    {"SmallerDeepInside", 1, 2, 0.5, kPi, false},
    {"SameCircle", 1.5, 1.5, 0, kPi * 2.25, true},
    {"EqualHalves", 1, 1, 0.8079455065990344, kPi / 2, true},
    {"UnitCirclesOneApart", 1, 1, 1, 2 * kPi / 3 - std::sqrt(3.0) / 2, true},
    // Its area by numerical integration.
    {"UnequalPartial", 1, 1.5, 1.2, 1.93089186474, true},
};

class Lens : public ::testing::TestWithParam<LensRow> {};

TEST_P(Lens, AreaAndCentreDistanceAgree) {
    const LensRow& row = GetParam();
    EXPECT_NEAR(lensArea(row.r1, row.r2, row.d), row.area, 1e-9);
    // The order of the radii must not matter, so each row also covers its mirror image.
    EXPECT_NEAR(lensArea(row.r2, row.r1, row.d), row.area, 1e-9) << "swapped";
    if (row.distanceFollows) {
        // The integrated area has eleven decimals, off by at most 5e-12. Near that row's distance
        // the area changes by about 2 per unit of distance (the length of the common chord), so
        // the error stays far below the tolerance.
        EXPECT_NEAR(centreDistance(row.r1, row.r2, row.area), row.d, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Lens, ::testing::ValuesIn(kLenses),
                         [](const auto& row) { return rowName(row.param.name); });

// The smaller circle holds only pi, about 3.14, so an area of 4 cannot be shared. The answer is
// held at the distance where the small circle just lies inside, 2 - 1 = 1, rather than becoming
// NaN.
TEST(CentreDistance, MoreThanTheSmallerCircleHoldsPutsItInside) {
    EXPECT_DOUBLE_EQ(centreDistance(1, 2, 4), 1);
}

// ---- The circles fitted into a box ------------------------------------------------------------

struct GeometryRow {
    const char* name;
    OverlapCounts counts;
    // The three shares of a row add up to 1. They are ratios, so they hold for a box of any size.
    double share1, shareBoth, share2;  // of the drawn area
};

// A sliver's share is kMinRegionShare of the counts' total, over the raised total.
constexpr double kRaised = 0.06 * 2'000'001 / (0.06 * 2'000'001 + 2'000'000);

// In the sliver rows the total is 2,000,001, so the single item is drawn as 0.06 of that, about
// 120,000. Over the raised total of about 2,120,000 its share is 0.0566, and the two big regions
// split the rest, 0.4717 each. A count of 0 is not raised: its region keeps share 0, as in
// NoOverlap.
const GeometryRow kGeometries[] = {
    {"Proportional", {30, 20, 50}, 0.3, 0.2, 0.5},
    {"NoOverlap", {3, 0, 4}, 3.0 / 7, 0, 4.0 / 7},
    {"List1InsideList2", {0, 5, 5}, 0, 0.5, 0.5},
    {"List2InsideList1", {9, 3, 0}, 0.75, 0.25, 0},
    {"SameLists", {0, 7, 0}, 0, 1, 0},
    {"List2Empty", {5, 0, 0}, 1, 0, 0},
    {"SliverOnlyIn1", {1, 1'000'000, 1'000'000}, kRaised, (1 - kRaised) / 2, (1 - kRaised) / 2},
    {"SliverInBoth", {1'000'000, 1, 1'000'000}, (1 - kRaised) / 2, kRaised, (1 - kRaised) / 2},
};

// Strict, so a point on the rim is not inside. Where a label must lie outside the other circle,
// the rim is therefore accepted.
bool inside(QPointF p, QPointF centre, double r) { return std::hypot(p.x() - centre.x(), p.y() - centre.y()) < r; }

class Geometry : public ::testing::TestWithParam<GeometryRow> {};

TEST_P(Geometry, RegionsFollowTheCountsAndFitTheBox) {
    const GeometryRow& row = GetParam();
    const QRectF box(10, 20, 200, 150);
    const OverlapGeometry g = overlapGeometry(row.counts, box);
    const double total = g.area1 + g.areaBoth + g.area2;
    // An assertion that stops the test, because the shares below divide by this total.
    ASSERT_GT(total, 0);
    EXPECT_NEAR(g.area1 / total, row.share1, 1e-6);
    EXPECT_NEAR(g.areaBoth / total, row.shareBoth, 1e-6);
    EXPECT_NEAR(g.area2 / total, row.share2, 1e-6);

    // A list without items has to keep its centre in the box too: with radius 0 these checks
    // reduce to the centre itself. The 1e-6 allows for rounding where a circle touches the edge.
    for (const auto& [centre, r] : {std::pair{g.centre1, g.r1}, std::pair{g.centre2, g.r2}}) {
        EXPECT_GE(centre.x() - r, box.left() - 1e-6);
        EXPECT_LE(centre.x() + r, box.right() + 1e-6);
        EXPECT_GE(centre.y() - r, box.top() - 1e-6);
        EXPECT_LE(centre.y() + r, box.bottom() + 1e-6);
    }
    // It fills the box one way or the other.
    const double w = std::max(g.centre1.x() + g.r1, g.centre2.x() + g.r2) -
                     std::min(g.centre1.x() - g.r1, g.centre2.x() - g.r2);
    // The height is twice the larger radius, which holds for centres on one horizontal line. Which
    // side limits the size depends on the row: for SameLists both circles coincide, so the
    // diameter stops at the box's height of 150 and 50 of the width stay free.
    EXPECT_TRUE(std::abs(w - box.width()) < 1e-6 || std::abs(2 * std::max(g.r1, g.r2) - box.height()) < 1e-6);

    // Each region with items is wide enough to see along the centre line, and its label points
    // into it.
    const double left1 = g.centre1.x() - g.r1, right1 = g.centre1.x() + g.r1;
    // The widths below take circle 1 to be on the left and circle 2 on the right. The order holds
    // with one circle inside the other as well: the bigger one's own region must then show on its
    // own side.
    const double left2 = g.centre2.x() - g.r2, right2 = g.centre2.x() + g.r2;
    if (row.counts.only1 > 0) {
        // The region ends where circle 2 begins, or at circle 1's own edge when the circles do not
        // meet. Without the min, a gap between them would count as part of the region.
        EXPECT_GE(std::min(left2, right1) - left1, 4.0) << "only in 1";
        EXPECT_TRUE(inside(g.point1, g.centre1, g.r1) && !inside(g.point1, g.centre2, g.r2));
    }
    // A region without items has no width and nothing for a label to point into, so it is left out
    // of these checks.
    if (row.counts.both > 0) {
        EXPECT_GE(std::min(right1, right2) - std::max(left1, left2), 4.0) << "in both";
        EXPECT_TRUE(inside(g.pointBoth, g.centre1, g.r1) && inside(g.pointBoth, g.centre2, g.r2));
    }
    if (row.counts.only2 > 0) {
        EXPECT_GE(right2 - std::max(left2, right1), 4.0) << "only in 2";
        EXPECT_TRUE(inside(g.point2, g.centre2, g.r2) && !inside(g.point2, g.centre1, g.r1));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Geometry, ::testing::ValuesIn(kGeometries),
                         [](const auto& row) { return rowName(row.param.name); });

// A total of 0 gives no shares to divide by, so the result must be two circles of radius 0. The
// parameterised tests register as Table/Geometry, so this plain test does not mix two fixture
// classes in one suite.
TEST(Geometry, NoItemsDrawNoCircles) {
    const OverlapGeometry g = overlapGeometry({}, QRectF(0, 0, 200, 150));
    EXPECT_EQ(g.r1, 0);
    EXPECT_EQ(g.r2, 0);
}

// ---- The picture in the main window -----------------------------------------------------------

class OverlapWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Recording starts before the window exists and stops after it is gone, so messages from
        // its construction and destruction are recorded too.
        DialogSeam::setRecording(true);
        window_ = std::make_unique<TpairSift>();
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void TearDown() override {
        window_.reset();
        // Drains what the test left behind, so that a later test counting messages starts from
        // none.
        DialogSeam::takeMessages();
        DialogSeam::setRecording(false);
    }

    template <class T>
    T* child(const char* name) const {
        auto* found = window_->findChild<T*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
        // A wrong name is recorded as a failure and the caller gets null.
        EXPECT_NE(found, nullptr) << "no " << name;
        return found;
    }
    OverlapPicture* picture() const { return child<OverlapPicture>("OverlapPicture1"); }

    // Runs `session` (the window's own when null, through its process button) in the progress
    // window, which is closed from its own event loop once the run has ended, after `atEnd`.
    void run(RunSession* session = nullptr, const std::function<void()>& atEnd = {}) {
        TForm1* progress = window_->progressWindow();
        // Connected before the run starts, since starting it blocks until the progress window
        // closes. The queued connection lets the emission of runEnded finish first; the click then
        // comes from a later pass of the event loop.
        const auto ended = QObject::connect(progress, &TForm1::runEnded, progress, [&] {
            if (atEnd) atEnd();
            progress->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        }, Qt::QueuedConnection);
        if (session) {
            progress->runModal(*session);
        } else {
            QTest::mouseClick(child<QPushButton>("BitBtn3"), Qt::LeftButton);
        }
        // The lambda refers to this call's `atEnd` and `progress`, so it must not stay connected
        // once the call returns.
        QObject::disconnect(ended);
    }

    // Feeds the runs started with the button. A session handed to run() brings its own sources
    // through prepare() and does not depend on these panes.
    void setSources(const Lines& source1, const Lines& source2) {
        child<Pane>("SynEdit1")->setLines(itemsFromUtf8(source1));
        child<Pane>("SynEdit2")->setLines(itemsFromUtf8(source2));
    }

    std::unique_ptr<TpairSift> window_;
};

TEST_F(OverlapWindow, IsHiddenBeforeAnyRunAndSitsBesideTheDuplicatesBox) {
    OverlapPicture* p = picture();
    ASSERT_NE(p, nullptr);
    // isHidden() reads the picture's own state. isVisible() also needs its tab page to be showing,
    // so testing for not visible would pass merely because another page is in front.
    EXPECT_TRUE(p->isHidden());
    EXPECT_FALSE(p->counts().has_value());
    setSources({"a"}, {"a"});
    run();
    ASSERT_TRUE(p->isVisible());
    const auto* box = child<QGroupBox>("Duplicates");
    // geometry() is in the parent's coordinates, so the comparisons with the box rest on both
    // having this page as their parent.
    EXPECT_EQ(p->parentWidget(), child<QWidget>("TabSheet2"));
    EXPECT_EQ(p->geometry().top(), box->geometry().top()) << "level with the box's caption";
    EXPECT_GT(p->geometry().left(), box->geometry().right()) << "to the right of the box";
    EXPECT_LE(p->geometry().right(), p->parentWidget()->width());
    EXPECT_GE(box->width(), 2 * p->width()) << "the pane keeps most of the page";
    EXPECT_EQ(p->focusPolicy(), Qt::NoFocus);
}

struct CountsRow {
    const char* name;
    // Object names of check boxes that start out ticked; every setting a row does not mention
    // keeps the window's default.
    std::vector<const char*> untick;  // settings to turn off
    bool ignoreCase;
    Lines source1, source2;
    OverlapCounts counts;
    const char* description;
    // In the order only in 1, in both, only in 2. Large counts are shortened here, while the
    // description spells them out: 12.3K against 12344.
    std::array<const char*, 3> labels;
    // Compared by field (comma CSV), the field of each source; 0 for whole lines.
    int field1 = 0, field2 = 0;
    // The first line of each source is a header and is not counted.
    bool header = false;
};

// The lines "0" to n - 1, all different, so stripping repeats removes none of them.
Lines numbered(int n) {
    Lines lines;
    for (int i = 0; i < n; ++i) lines.push_back(std::to_string(i));
    return lines;
}

// In Default, stripping leaves a, b, c against c, d, a: b is only in 1, a and c are in both, d is
// only in 2. With repeats counted, "both" counts list 1's occurrences: in ExcludedOffStripOff a, a
// and x make 3, though list 2 has four such items, and only c is left for list 2. In
// HeaderExcludedOffStripOff the second "id" of list 2 is an ordinary item, so c and id make 2.
const CountsRow kCounts[] = {
    {"Default", {}, false, {"a", "b", "a", "c"}, {"c", "d", "a"}, {1, 2, 1, false},
     "Only in 1: 1, in both: 2, only in 2: 1", {"Only in 1\n1", "In both\n2", "Only in 2\n1"}},
    {"NoDuplicates", {}, false, {"a", "b"}, {"c", "d", "e"}, {2, 0, 3, false},
     "Only in 1: 2, in both: 0, only in 2: 3", {"Only in 1\n2", "In both\n0", "Only in 2\n3"}},
    {"StripOff", {"CheckBox1"}, false, {"a", "a", "b"}, {"a"}, {1, 2, 0, true},
     "Only in 1: 1, in both: 2, only in 2: 0 (items, repeats counted)",
     {"Only in 1\n1", "In both\n2", "Only in 2\n0"}},
    {"ExcludedOff", {"CheckBox2"}, false, {"a", "b", "a", "c"}, {"c", "d", "a"}, {1, 2, 1, false},
     "Only in 1: 1, in both: 2, only in 2: 1", {"Only in 1\n1", "In both\n2", "Only in 2\n1"}},
    // List 2 repeats its shared items more often than list 1: its size less the duplicates
    // would say 2.
    {"ExcludedOffStripOff", {"CheckBox2", "CheckBox1"}, false, {"a", "a", "b", "x"},
     {"a", "c", "a", "a", "x"}, {1, 3, 1, true},
     "Only in 1: 1, in both: 3, only in 2: 1 (items, repeats counted)",
     {"Only in 1\n1", "In both\n3", "Only in 2\n1"}},
    {"ExcludedOffStripOffIgnoreCase", {"CheckBox2", "CheckBox1"}, true, {"A"}, {"a", "a", "B"},
     {0, 1, 1, true}, "Only in 1: 0, in both: 1, only in 2: 1 (items, repeats counted)",
     {"Only in 1\n0", "In both\n1", "Only in 2\n1"}},
    {"BothEmpty", {}, false, {}, {}, {0, 0, 0, false},
     "Only in 1: 0, in both: 0, only in 2: 0", {"Only in 1\n0", "In both\n0", "Only in 2\n0"}},
    {"BigCountsCompact", {}, false, numbered(12'345), {"0", "x"}, {12'344, 1, 1, false},
     "Only in 1: 12344, in both: 1, only in 2: 1", {"Only in 1\n12.3K", "In both\n1", "Only in 2\n1"}},
    // Each list looked up by its own field: by whole lines list 2 would share none.
    {"ByFieldPerFileExcludedOffStripOff", {"CheckBox2", "CheckBox1"}, false, {"1,a", "2,a", "3,b"},
     {"a,1", "a,2", "a,3", "c,4"}, {1, 2, 1, true},
     "Only in 1: 1, in both: 2, only in 2: 1 (items, repeats counted)",
     {"Only in 1\n1", "In both\n2", "Only in 2\n1"}, 2, 1},
    {"ByFieldPerFile", {}, false, {"1,a", "2,b", "3,c"}, {"a,9", "c,8", "d,7", "e,6"}, {1, 2, 2, false},
     "Only in 1: 1, in both: 2, only in 2: 2", {"Only in 1\n1", "In both\n2", "Only in 2\n2"}, 2, 1},
    // The headers agree, yet top every result without being an item of it.
    {"Header", {}, false, {"h", "a", "b"}, {"h", "a", "c", "d"}, {1, 1, 2, false},
     "Only in 1: 1, in both: 1, only in 2: 2", {"Only in 1\n1", "In both\n1", "Only in 2\n2"}, 0, 0, true},
    {"HeaderOnlyInList2", {}, false, {"h", "a"}, {"h"}, {1, 0, 0, false},
     "Only in 1: 1, in both: 0, only in 2: 0", {"Only in 1\n1", "In both\n0", "Only in 2\n0"}, 0, 0, true},
    // Without the excluded lists, list 2's items looked up among the duplicates, whose header is
    // list 1's and no item.
    {"HeaderExcludedOffStripOff", {"CheckBox2", "CheckBox1"}, false, {"id", "a", "a", "b"},
     {"id", "a", "c", "id"}, {1, 2, 2, true},
     "Only in 1: 1, in both: 2, only in 2: 2 (items, repeats counted)",
     {"Only in 1\n1", "In both\n2", "Only in 2\n2"}, 0, 0, true},
    {"ByFieldWithHeader", {}, false, {"n,name", "1,a", "2,b"}, {"name", "a", "c"}, {1, 1, 1, false},
     "Only in 1: 1, in both: 1, only in 2: 1", {"Only in 1\n1", "In both\n1", "Only in 2\n1"}, 2, 1, true},
};

// OverlapWindow already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class OverlapCountsTest : public OverlapWindow, public ::testing::WithParamInterface<CountsRow> {};

TEST_P(OverlapCountsTest, PictureShowsTheRunsCountsAndDescribesThem) {
    const CountsRow& row = GetParam();
    for (const char* setting : row.untick) child<QCheckBox>(setting)->setChecked(false);
    child<QCheckBox>("CheckBox4")->setChecked(row.ignoreCase);
    // field2 is read only when field1 is set, so a row comparing by field has to give both.
    if (row.field1 > 0) {
        child<QCheckBox>("CheckBox9")->setChecked(true);
        child<QSpinBox>("SpinEdit1")->setValue(row.field1);
        child<QSpinBox>("SpinEdit2")->setValue(row.field2);
        child<QComboBox>("ComboBox2")->setCurrentIndex(1);  // comma, CSV
    }
    child<QCheckBox>("CheckBox10")->setChecked(row.header);
    setSources(row.source1, row.source2);
    bool shownAtEnd = false;
    // Sampled after the run has ended but before the click that closes the progress window; after
    // run() returns it would be too late to tell.
    run(nullptr, [&] { shownAtEnd = picture()->counts().has_value(); });
    EXPECT_TRUE(shownAtEnd) << "ready while the progress window still shows";

    OverlapPicture* p = picture();
    ASSERT_TRUE(p->isVisible());
    ASSERT_TRUE(p->counts().has_value());
    EXPECT_EQ(*p->counts(), row.counts);
    EXPECT_EQ(p->labels()[0].toStdString(), row.labels[0]);
    EXPECT_EQ(p->labels()[1].toStdString(), row.labels[1]);
    EXPECT_EQ(p->labels()[2].toStdString(), row.labels[2]);

    // A region is drawn exactly when it has items.
    const OverlapGeometry g = p->circles();
    // Compared with 1 rather than 0, so that a rounding remainder in an empty region does not
    // count as drawn. A region with items is raised to a minimum share and lies well above that,
    // even for 1 item against 12,344.
    EXPECT_EQ(g.area1 > 1, row.counts.only1 > 0);
    EXPECT_EQ(g.areaBoth > 1, row.counts.both > 0);
    EXPECT_EQ(g.area2 > 1, row.counts.only2 > 0);
    for (const auto& [centre, r] : {std::pair{g.centre1, g.r1}, std::pair{g.centre2, g.r2}}) {
        // QRectF::contains() answers false for an empty rectangle, so a circle of radius 0 would
        // fail the check although nothing is drawn.
        if (r > 0) {
            EXPECT_TRUE(QRectF(p->rect()).contains(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r)));
        }
    }

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(p);
    ASSERT_NE(a, nullptr);
    // The picture is painted, so a screen reader learns the counts only through this interface.
    // The description must match the tooltip word for word; the name only has to be there.
    EXPECT_EQ(a->role(), QAccessible::Chart);
    EXPECT_EQ(a->text(QAccessible::Description).toStdString(), row.description);
    EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(p->toolTip().toStdString(), row.description);
}

INSTANTIATE_TEST_SUITE_P(Runs, OverlapCountsTest, ::testing::ValuesIn(kCounts),
                         [](const auto& row) { return rowName(row.param.name); });

enum class End { IsCancelled, Fails };

struct EndRow {
    const char* name;
    End end;
};

class UnfinishedRun : public OverlapWindow, public ::testing::WithParamInterface<EndRow> {};

// A completed run's picture goes as the next run starts, and a run that does not complete shows
// none, though its lists are in the panes.
TEST_P(UnfinishedRun, ShowsNoPicture) {
    // A completed run comes first, so that there is a picture for the next run to take away.
    setSources({"a", "b"}, {"b"});
    run();
    ASSERT_TRUE(picture()->isVisible());

    TForm1* progress = window_->progressWindow();
    // Every cancellation point processes events, so the posted click is seen at the first.
    std::int64_t nowMs = 0;
    // This clock moves on by a full event interval at each reading. With real time the three short
    // steps below could finish before one interval had passed, and the click would never be
    // handled.
    progress->setEventPump({[&] { return nowMs += TForm1::kEventIntervalMs; },
                            [] { QCoreApplication::processEvents(); }});
    RunSession session(*window_);
    bool hiddenDuringRun = false;
    session.setRunFunction([&](twinlex::Workspace& ws, const twinlex::RunOptions&, twinlex::RunHost& host) {
        // Read from inside the run, the only moment that shows the old picture goes at the start
        // and not just at the end.
        hiddenDuringRun = picture()->isHidden() && !picture()->counts();
        // Set before the run fails or is cancelled, so the test can tell that the partial list
        // reaches its pane while the picture stays away.
        ws.SynEditDuplicates = itemsFromUtf8({"b"});
        if (GetParam().end == End::Fails) throw std::length_error("Too many items");
        // Posted, not clicked directly, so it arrives through the event pump as a user's click
        // would. The same button cancels while the run goes on and closes the window once it has
        // ended, which is the click run() adds.
        QMetaObject::invokeMethod(progress, [progress] {
            progress->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        }, Qt::QueuedConnection);
        for (std::size_t i = 1; i <= 3; ++i) {
            if (host.cancellationPoint(twinlex::RunStep::Strip1, i, 3)) return twinlex::RunOutcome::Cancelled;
        }
        // Reached only when all three cancellation points returned false; the failing case has
        // thrown long before.
        ADD_FAILURE() << "the cancel was not seen";
        return twinlex::RunOutcome::Completed;
    });
    twinlex::Workspace sources;
    sources.SynEdit1 = itemsFromUtf8({"a", "b"});
    sources.SynEdit2 = itemsFromUtf8({"b"});
    session.prepare(std::move(sources), window_->runOptions());
    bool hiddenAtEnd = false;
    run(&session, [&] { hiddenAtEnd = picture()->isHidden(); });

    EXPECT_TRUE(hiddenDuringRun);
    EXPECT_TRUE(hiddenAtEnd);
    EXPECT_TRUE(picture()->isHidden());
    EXPECT_FALSE(picture()->counts().has_value());
    EXPECT_EQ(linesOf(child<Pane>("SynEditDuplicates")->lines()), Lines{"b"}) << "the panes have the lists";
    // The exception is reported in one message, a cancel in none. Nothing was taken earlier in
    // this test, so a message from the first, completed run would be counted here too.
    EXPECT_EQ(DialogSeam::takeMessages().size(), GetParam().end == End::Fails ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, UnfinishedRun,
                         ::testing::Values(EndRow{"Cancelled", End::IsCancelled}, EndRow{"Failed", End::Fails}),
                         [](const auto& row) { return rowName(row.param.name); });

}  // namespace
