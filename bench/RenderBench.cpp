// The Qt renderer's speed under Qt's offscreen platform: a browse screen (a data grid over
// 10,000 inspections, a header of edits and a tool bar) from Show to its first paint, and
// the repaint of the grid after each page down. Goals: first paint within 300 ms, a page
// repaint within 16 ms (one frame).
#include "OffscreenQt.h"

#include "platform/controls/Forms.h"
#include "platform/dataaware/DataGrid.h"
#include "platform/datasets/DBClient.h"
#include "platform/rtl/SysUtils.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/StdCtrls.h"
#include "render/qt/QtControlView.h"
#include "render/qt/QtFormWindow.h"

#include <QPixmap>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// The grid pages through these rows, and the page-down benchmark rewinds to the first record when
// paging reaches the end.
constexpr int inspectionCount = 10000;

/// 10,000 inspections as the browse grid shows them.
TClientDataSet* MakeInspections(TComponent* owner) {
    // The data set belongs to `owner`, so freeing the owner at the end of a benchmark frees it
    // too.
    auto* data = new TClientDataSet(owner);
    data->FieldDefs()->Add("TA001", ftString, 4);
    data->FieldDefs()->Add("TA002", ftString, 11);
    data->FieldDefs()->Add("TA003", ftString, 8);
    data->FieldDefs()->Add("ROOM", ftString, 10);
    data->FieldDefs()->Add("PARTICLES", ftInteger);
    data->FieldDefs()->Add("RESULT", ftString, 6);
    data->FieldDefs()->Add("NOTE", ftString, 40);
    data->CreateDataSet();
    // Sample values: i = 13 gives TA002 "20260000013" (11 characters, the field size) and TA003
    // "20260214" (month 13 % 12 + 1 = 2, day 13 % 28 + 1 = 14). Days stop at 28, so every date is
    // valid, and every 17th row (i % 17 == 0) gets the second RESULT text.
    for (int i = 0; i < inspectionCount; ++i) {
        data->Append();
        data->FieldByName("TA001")->SetAsString("CL01");
        data->FieldByName("TA002")->SetAsString(Format("2026%.7d", i));
        data->FieldByName("TA003")->SetAsString(Format("2026%.2d%.2d", i % 12 + 1, i % 28 + 1));
        data->FieldByName("ROOM")->SetAsString(Format("A-%.3d", i % 300));
        data->FieldByName("PARTICLES")->SetAsInteger(i * 37 % 3520);
        data->FieldByName("RESULT")->SetAsString(i % 17 ? "合格" : "不合格");
        data->FieldByName("NOTE")->SetAsString("洁净室例行检验");
        data->Post();
    }
    // The cursor is moved back to the first record after the appends, so each grid starts at the
    // top.
    data->First();
    return data;
}

// Every control is created with the form as its owner, so freeing `Form` frees the grid as well.
struct TBrowseScreen {
    TForm* Form;
    TDataGrid* Grid;
};

// The header takes the top 80 pixels, the status bar the bottom, and the grid fills the rest.
// Labels and edits sit in two rows of four: i = 5 puts its label at x = 10 + 1 * 240 = 250, y = 10
// + 1 * 30 = 40.
TBrowseScreen MakeBrowseScreen(TClientDataSet* data) {
    auto* form = NewObject<TForm>(nullptr);
    form->SetBounds(0, 0, 1000, 700);
    form->SetCaption("洁净室检验记录");
    form->Font()->SetName("宋体");
    form->Font()->SetHeight(-12);
    auto* header = new TPanel(form);
    header->SetParent(form);
    header->SetHeight(80);
    header->SetAlign(alTop);
    for (int i = 0; i < 8; ++i) {
        auto* label = new TLabel(form);
        label->SetParent(header);
        label->SetBounds(10 + (i % 4) * 240, 10 + (i / 4) * 30, 60, 16);
        label->SetCaption("栏位" + std::to_string(i));
        auto* edit = new TEdit(form);
        edit->SetParent(header);
        edit->SetBounds(80 + (i % 4) * 240, 8 + (i / 4) * 30, 150, 21);
    }
    auto* status = new TStatusBar(form);
    status->SetParent(form);
    status->SetAlign(alBottom);
    auto* source = new TDataSource(form);
    source->SetDataSet(data);
    auto* grid = new TDataGrid(form);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    grid->SetDataSource(source);
    return {form, grid};
}

// `Driver()` runs first so the offscreen Qt driver exists before any form is made. The data set is
// built once, while each iteration builds, shows, synchronises and grabs a fresh screen, so the
// time covers construction through the first paint.
void BM_BrowseScreenToFirstPaint(benchmark::State& state) {
    Driver();
    auto* owner = new TComponent(nullptr);
    TClientDataSet* data = MakeInspections(owner);
    for (auto _ : state) {
        TBrowseScreen screen = MakeBrowseScreen(data);
        screen.Form->Show();
        Driver().SyncAll();
        QPixmap painted = Driver().WindowOf(screen.Form)->grab();
        benchmark::DoNotOptimize(painted);
        // Freeing the form and running Qt's pending deferred deletions are kept out of the timing,
        // and the deletions are run now so windows do not pile up across iterations.
        state.PauseTiming();
        screen.Form->Free();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    owner->Free();
}
BENCHMARK(BM_BrowseScreenToFirstPaint)->Unit(benchmark::kMillisecond);

// One screen serves all iterations, and each iteration times a page-down key and a grab of the
// grid's view alone.
void BM_GridPageDownRepaint(benchmark::State& state) {
    Driver();
    auto* owner = new TComponent(nullptr);
    TClientDataSet* data = MakeInspections(owner);
    TBrowseScreen screen = MakeBrowseScreen(data);
    screen.Form->Show();
    screen.Grid->SetFocus();
    Driver().SyncAll();
    TQtControlView* view = Driver().ViewOf(screen.Grid);
    for (auto _ : state) {
        // Rewinding once the data set reaches its end keeps later iterations scrolling through the
        // data.
        if (data->Eof())
            data->First();
        Application->PressKey(VK_NEXT);
        QPixmap painted = view->grab();
        benchmark::DoNotOptimize(painted);
    }
    // Reports how many rows one page shows, so a repaint time can be read against the rows it
    // drew.
    state.counters["rows_per_page"] = screen.Grid->VisibleRowCount();
    screen.Form->Free();
    owner->Free();
}
BENCHMARK(BM_GridPageDownRepaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
