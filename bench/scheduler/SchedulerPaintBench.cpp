// The scheduler control's week view over 5 000 events of 20 calendar users
// (fixed seed; timed events of a quarter to three hours on the week's days,
// one in ten all-day), all twenty users on one page: the layout built from
// the store and the view painted into a bitmap, as a repaint after a change
// does. Printed: the best and the median of the runs, and whether the best
// stays under the figure to reach, 50 ms. No peer draws this view, so the
// figure stands alone.
//
//   scheduler_paint_bench [runs]   (default 15)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}
}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  VclTest::Begin();
  TSchedulerDBStorage store;
  for (int r = 0; r < 20; ++r) {
    TSchedulerResource res;
    res.ResourceID = UTF8Decode("R" + std::to_string(r));
    res.Name = UTF8Decode("User " + std::to_string(r + 1));
    res.Color = 0x808080 + r * 0x030507;
    store.AddResource(res);
  }
  const TDateTime monday = EncodeDate(2026, 3, 2);
  std::mt19937 random(96);
  for (int i = 0; i < 5000; ++i) {
    store.AddEvent([&](TSchedulerEvent& e) {
      e.Subject = UTF8Decode("Event " + std::to_string(i));
      e.ResourceID = UTF8Decode("R" + std::to_string(random() % 20));
      const int day = static_cast<int>(random() % 7);
      if (random() % 10 == 0) {
        e.AllDay = true;
        e.StartDate = monday + day;
        e.EndDate = e.StartDate + 1;
      } else {
        e.StartDate = monday + day + (7 * 60 + static_cast<int>(random() % 48) * 15) / 1440.0;
        e.EndDate = e.StartDate + (15 + static_cast<int>(random() % 12) * 15) / 1440.0;
      }
    });
  }
  TForm form(nullptr, 0);
  form.SetBounds(0, 0, 1600, 900);
  auto* scheduler = new TcxScheduler(&form);
  scheduler->SetParent(&form);
  scheduler->SetBounds(0, 0, 1600, 900);
  scheduler->SetStorage(&store);
  scheduler->SetResourcesPerPage(20);
  scheduler->GoToDate(monday, vmWeek);
  scheduler->ViewWeek().SetActive(true);
  form.Show();
  VclTest::RunPostedMessages();
  std::vector<double> times;
  TBitmap picture;
  for (int i = 0; i < runs; ++i) {
    scheduler->FullRefresh();
    const auto start = Clock::now();
    scheduler->PaintTo(picture);
    times.push_back(MsSince(start));
  }
  std::sort(times.begin(), times.end());
  std::printf("week view, 5000 events, 20 users: best %.2f ms, median %.2f ms (%zu shown) -> %s 50 ms\n",
              times.front(), times[times.size() / 2], scheduler->VisibleEvents().size(),
              times.front() < 50 ? "under" : "OVER");
  VclTest::End();
  return 0;
}
