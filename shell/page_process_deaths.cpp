/*
 * Counts ends in a sliding time window.
 */
#include "shell/page_process_deaths.h"

namespace shell {

bool PageProcessDeaths::note(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= span_) recent_.pop_front();
  recent_.push_back(now);
  // An end exactly one span old no longer counts.
  return recent_.size() >= limit_;
}

}  // namespace shell
