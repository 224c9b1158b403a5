#include "documents/jobs.h"

#include <map>
#include <mutex>

#include "common/hex.h"
#include "platform/random.h"

namespace documents {

namespace {

// Jobs are shared read-only once stored, so a reader copies no data while it holds the lock.
std::mutex jobsLock;  // guards jobs
std::map<std::string, std::shared_ptr<const Job>, std::less<>> jobs;

}  // namespace

std::string newID() { return tolvik::lowerHex(platform::randomBytes(10)); }

std::string addJob(std::string data, std::optional<std::vector<std::string>> parts) {
  return addJobAt(std::move(data), std::move(parts), JobClock::now());
}

std::string addJobAt(std::string data, std::optional<std::vector<std::string>> parts, JobClock::time_point now) {
  auto job = std::make_shared<const Job>(Job{std::move(data), std::move(parts), now});
  std::string id = newID();
  std::shared_ptr<const Job> replaced;  // freed outside the lock
  std::vector<std::shared_ptr<const Job>> swept;
  {
    std::lock_guard<std::mutex> hold(jobsLock);
    for (auto it = jobs.begin(); it != jobs.end();) {
      if (now - it->second->made > jobAgeLimit) {
        swept.push_back(std::move(it->second));
        it = jobs.erase(it);
      } else {
        ++it;
      }
    }
    // An id that is already there is replaced; with 80 random bits that does not happen in practice.
    auto& slot = jobs[id];
    replaced = std::move(slot);
    slot = std::move(job);
  }
  return id;
}

std::shared_ptr<const Job> getJob(std::string_view id) {
  std::lock_guard<std::mutex> hold(jobsLock);
  auto it = jobs.find(id);
  return it == jobs.end() ? nullptr : it->second;
}

}  // namespace documents
