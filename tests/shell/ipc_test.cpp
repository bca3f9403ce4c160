// Requests from pages: what reaches the program's command handler, and the clear
// rejections of everything else.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "shell/app.h"
#include "shell/asset_protocol.h"
#include "shell/ipc.h"
#include "shell/json_bounds.h"
#include "shell/main_thread.h"
#include "shell/task_runtime.h"
#include "shell/webview_setup.h"

namespace {

// Records what a Reply's sink was given; `answered` stays false until the sink runs, which tells
// "no answer yet" apart from an answer with empty text.
struct Answer {
  bool ok = false;
  std::string json;
  bool answered = false;
};

// The sink writes into `a` by reference, so `a` must outlive the reply and every copy of it, since
// a reply dropped unanswered still calls its sink.
shell::Reply capture(Answer& a) {
  return shell::Reply([&a](bool ok, std::string json) {
    a.ok = ok;
    a.json = std::move(json);
    a.answered = true;
  });
}

// The permission predicate grants exactly five keys and ignores its second argument, so every
// other shell operation (for example `plugin:window|minimize`) is denied. `plugin:opener|open_url`
// is granted even though no opener is installed.
shell::AppContext test_context() {
  shell::AppContext c;
  c.config.product_name = "Test";
  c.config.version = "1.2.3";
  c.config.identifier = "org.example.test";
  c.permissions.allowed = [](std::string_view key, std::string_view) {
    return key == "plugin:event|listen" || key == "plugin:event|emit" || key == "plugin:opener|open_url" ||
           key == "plugin:app|version" || key == "plugin:window|close";
  };
  return c;
}

// The handler accepts only the command "known" and resolves it with its own arguments, so the
// answer echoes the args the app parsed. Returning false for any other command makes the app
// answer "Command X not found".
struct Fixture : ::testing::Test {
  std::vector<shell::InvokeRequest> seen;
  shell::App app{test_context(),
                 [this](shell::InvokeRequest& r) {
                   // The match is case-sensitive: "Known" is not found.
                   if (r.command != "known") return false;
                   // The request is recorded before it is answered, so tests can later check the
                   // window label and app pointer it carried.
                   seen.push_back(r);
                   r.reply.resolve(r.args);
                   return true;
                 },
                 {}};
  // Calls handle_message with window label "main". The returned copy of `a` holds only what was
  // answered before handle_message returned.
  Answer send(const std::string& text, const std::string& uri = "app://localhost/index.html") {
    Answer a;
    app.handle_message("main", uri, text, capture(a));
    return a;
  }
};

// A copy of a Reply shares its answered state. The first answer wins and every later resolve,
// reject or resolve_serialized on any copy is ignored. reject serializes its argument as JSON, so
// "first" arrives quoted.
TEST(Reply, AnswersOnceWhateverComesLater) {
  Answer a;
  int calls = 0;
  shell::Reply r([&](bool ok, std::string json) {
    ++calls;
    a.ok = ok;
    a.json = json;
  });
  shell::Reply copy = r;
  r.reject("first");
  copy.resolve(1);
  r.resolve_serialized("{}");
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, "\"first\"");
  EXPECT_TRUE(copy.answered());
}

// Each thread captures its own copy of `r`; even `i` rejects and odd `i` resolves. Of the eight
// racing answers, the sink runs for exactly one.
TEST(Reply, ConcurrentAnswersDeliverExactlyOne) {
  std::atomic<int> calls{0};
  shell::Reply r([&](bool, std::string) { ++calls; });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([r, i] { i % 2 ? r.resolve(i) : r.reject(i); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
}

// answer turns a std::expected into a reply. Success without a value becomes null and a value
// becomes its JSON. An error becomes a rejection with the error text as a JSON string, quotes
// escaped.
TEST(Reply, AnswersAResultWithItsValueOrItsErrorText) {
  struct Case {
    std::function<void(const shell::InvokeRequest&)> answer;
    bool ok;
    std::string json;
  };
  const std::vector<Case> cases = {
      {[](const shell::InvokeRequest& r) { shell::answer(r, std::expected<void, std::string>{}); }, true, "null"},
      {[](const shell::InvokeRequest& r) { shell::answer(r, std::expected<bool, std::string>{false}); }, true, "false"},
      {[](const shell::InvokeRequest& r) { shell::answer(r, std::expected<std::string, std::string>{"/tmp/a b"}); },
       true, "\"/tmp/a b\""},
      {[](const shell::InvokeRequest& r) {
         shell::answer(r, std::expected<void, std::string>{std::unexpected("window is closed")});
       },
       false, "\"window is closed\""},
      {[](const shell::InvokeRequest& r) {
         shell::answer(r, std::expected<int, std::string>{std::unexpected("say \"no\"")});
       },
       false, R"("say \"no\"")"},
  };
  // The request is default-constructed with only its reply set, which is all that answer uses.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Answer a;
    shell::InvokeRequest request;
    request.reply = capture(a);
    cases[i].answer(request);
    EXPECT_TRUE(a.answered);
    EXPECT_EQ(a.ok, cases[i].ok);
    EXPECT_EQ(a.json, cases[i].json);
  }
}

// The page's promise waits for an answer: a request dropped unanswered is rejected when
// its last copy goes, and the sink lets go of what it holds then.
TEST(Reply, DroppedUnansweredRejectsOnceWhenTheLastCopyGoes) {
  const std::string dropped = R"("the request was dropped without an answer")";
  struct Case {
    const char* name;
    bool answer_first;
  } cases[] = {{"never answered", false}, {"answered, then dropped", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    Answer a;
    // `held` is moved into the sink's captures; the weak_ptr then shows whether the sink itself
    // has been destroyed.
    auto held = std::make_shared<int>(0);  // stands for what the sink keeps alive
    std::weak_ptr<int> watch = held;
    {
      shell::Reply r([&, held = std::move(held)](bool ok, std::string json) {
        ++calls;
        a.ok = ok;
        a.json = std::move(json);
      });
      // An optional, so the copy can be destroyed in mid-scope before `r`.
      std::optional<shell::Reply> copy = r;
      if (c.answer_first) r.resolve(7);
      copy.reset();
      // With answer_first the resolve already ran the sink once. Otherwise `r` still lives, so the
      // request is not yet counted as dropped.
      EXPECT_EQ(calls, c.answer_first ? 1 : 0) << "a copy still lives";
    }
    // When `r`, the last copy, goes: an unanswered request is rejected with the dropped text, and
    // an answered one is not called again.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(a.ok, c.answer_first);
    EXPECT_EQ(a.json, c.answer_first ? "7" : dropped);
    EXPECT_TRUE(watch.expired()) << "the sink's captures outlive the request";
  }
}

// A handler that returns true without answering hands the request back to the app. Once the app's
// last copy of the reply goes, the page is rejected, unless the handler kept a copy.
TEST(Reply, ACommandThatDropsItsRequestRejectsThePage) {
  std::optional<shell::InvokeRequest> kept;
  shell::App app{test_context(),
                 [&](shell::InvokeRequest& r) {
                   // Copying the request copies its reply too, which keeps the answer pending
                   // after handle_message returns.
                   if (r.command == "keeps") kept = r;  // answered later, or never
                   return r.command == "drops" || r.command == "keeps";
                 },
                 {}};
  Answer dropped;
  app.handle_message("main", "app://localhost/index.html", R"({"cmd":"drops"})", capture(dropped));
  ASSERT_TRUE(dropped.answered);
  EXPECT_FALSE(dropped.ok);
  EXPECT_EQ(dropped.json, R"("the request was dropped without an answer")");

  Answer later;
  app.handle_message("main", "app://localhost/index.html", R"({"cmd":"keeps"})", capture(later));
  EXPECT_FALSE(later.answered) << "a request still held is not rejected";
  // Answering through the kept copy, then dropping it: the request is already answered, so
  // dropping it adds no rejection.
  kept->reply.resolve("done");
  kept.reset();
  EXPECT_TRUE(later.ok);
  EXPECT_EQ(later.json, R"("done")");
}

// Each case breaks one rule and gets its own error text, and none reaches the handler.
TEST_F(Fixture, RejectsWhatIsNotAWellFormedRequest) {
  struct Case {
    const char* name;
    std::string text;
    std::string uri;
    std::string error;
  } cases[] = {
      {"foreign page", R"({"cmd":"known"})", "https://example.com/",
       R"("IPC call refused: the page `https://example.com/` is not one of the program's own pages")"},
      {"page before load", R"({"cmd":"known"})", "",
       R"("IPC call refused: the page `` is not one of the program's own pages")"},
      {"lookalike origin", R"({"cmd":"known"})", "app://localhost.evil/index.html",
       R"("IPC call refused: the page `app://localhost.evil/index.html` is not one of the program's own pages")"},
      {"not JSON", "known(", "app://localhost/index.html",
       R"("malformed IPC message: expected an object with a text `cmd`")"},
      {"not an object", "[1,2]", "app://localhost/index.html",
       R"("malformed IPC message: expected an object with a text `cmd`")"},
      {"no cmd", R"({"args":{}})", "app://localhost/index.html",
       R"("malformed IPC message: expected an object with a text `cmd`")"},
      {"cmd not text", R"({"cmd":5})", "app://localhost/index.html",
       R"("malformed IPC message: expected an object with a text `cmd`")"},
      {"args not object", R"({"cmd":"known","args":[1]})", "app://localhost/index.html",
       R"("malformed IPC message: the arguments of `known` must be an object")"},
      {"unknown command", R"({"cmd":"Known"})", "app://localhost/index.html", R"("Command Known not found")"},
      {"denied shell operation", R"({"cmd":"plugin:window|minimize"})", "app://localhost/index.html",
       R"("Command plugin:window|minimize not allowed by ACL")"},
      {"denied facility", R"({"cmd":"plugin:store|get","args":{"key":"a"}})", "app://localhost/index.html",
       R"("Command plugin:store|get not allowed by ACL")"},
      {"granted but not installed", R"({"cmd":"plugin:opener|open_url"})", "app://localhost/index.html",
       R"("plugin opener not found")"},
      {"bad event name", R"({"cmd":"plugin:event|listen","args":{"event":"x');alert(1)//"}})",
       "app://localhost/index.html",
       R"("invalid args `event` for command `listen`: event names may hold only letters, digits, '-', '/', ':' and '_'")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = send(c.text, c.uri);
    ASSERT_TRUE(a.answered);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, c.error);
  }
  // `seen` is filled only by the handler, so it stays empty only if every case was refused first.
  EXPECT_TRUE(seen.empty()) << "no rejected request may reach the command handler";
}

// The handler sees the window label passed to handle_message and a pointer to the App that
// received it.
TEST_F(Fixture, DeliversProgramCommandsWithTheCallingWindow) {
  Answer a = send(R"({"cmd":"known","args":{"x":1}})");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.json, R"({"x":1})");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].window_label, "main");
  EXPECT_EQ(seen[0].app, &app);

  // No arguments, or null, is an empty object.
  Answer b = send(R"({"cmd":"known","args":null})");
  // Whether args is null or missing, the handler receives an empty object.
  EXPECT_EQ(b.json, "{}");
  Answer c = send(R"({"cmd":"known"})");
  EXPECT_EQ(c.json, "{}");
}

// A command without the `plugin:` prefix never consults the permission predicate.
TEST_F(Fixture, ProgramCommandsAreNeverCheckedAgainstTheTable) {
  // "known" is in no grant, yet it reaches the handler.
  EXPECT_TRUE(send(R"({"cmd":"known"})").ok);
}

// `plugin:app|version` answers config.version as a JSON string. A granted window close still fails
// for a label that names no window.
TEST_F(Fixture, AnswersGrantedShellOperations) {
  Answer v = send(R"({"cmd":"plugin:app|version"})");
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(v.json, R"("1.2.3")");
  Answer l = send(R"({"cmd":"plugin:event|listen","args":{"event":"shortcut-triggered"}})");
  EXPECT_TRUE(l.ok);
  Answer w = send(R"({"cmd":"plugin:window|close","args":{"label":"nowhere"}})");
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.json, R"("window not found: nowhere")");
}

// Native listeners registered without a thread choice run off the test's thread. The promise is
// set only once because the event is emitted only once.
TEST_F(Fixture, PageEventsReachNativeListenersOnAWorker) {
  std::promise<std::pair<nlohmann::json, std::thread::id>> got;
  app.listen("reg-shortcuts", [&](const nlohmann::json& payload) {
    got.set_value({payload, std::this_thread::get_id()});
  });
  Answer a = send(R"({"cmd":"plugin:event|emit","args":{"event":"reg-shortcuts","payload":{"quit":"q"}}})");
  EXPECT_TRUE(a.ok);
  auto f = got.get_future();
  // A 5-second bound, so a lost event fails the test instead of hanging it.
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  auto [payload, thread] = f.get();
  EXPECT_EQ(payload, nlohmann::json({{"quit", "q"}}));
  EXPECT_NE(thread, std::this_thread::get_id());
}

// mark_main_thread makes the test thread the main thread. Listeners added with
// ListenOn::MainThread then run from the GLib default context, in emit order.
TEST_F(Fixture, MainThreadListenersHearPageEventsThereInOrder) {
  shell::mark_main_thread();
  std::vector<std::pair<int, bool>> heard;  // payload, on the main thread
  app.listen(
      "overlay-tint", [&](const nlohmann::json& p) { heard.emplace_back(p.get<int>(), shell::on_main_thread()); },
      shell::ListenOn::MainThread);
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(
        send(R"({"cmd":"plugin:event|emit","args":{"event":"overlay-tint","payload":)" + std::to_string(i) + "}}").ok);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (heard.size() < 5 && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {2, true}, {3, true}, {4, true}}));
}

// A page that does not hear its own event is answered at once, even while native events
// emitted before it are still on their way to the pages: it waits for no other page.
TEST_F(Fixture, APageEmitIsAnsweredAtOnceEvenBehindANativeEvent) {
  // The native emit only queues work on the main loop, yet the page's emit is answered
  // synchronously with null.
  shell::mark_main_thread();
  app.emit("download-progress", 1);  // queued for the main loop, which has not turned yet
  Answer a = send(R"({"cmd":"plugin:event|emit","args":{"event":"shift-changed","payload":"night"}})");
  EXPECT_TRUE(a.answered);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "null");
  // Drains the queued native event so it does not run during a later test.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A payload nested as deep as a page can make it: copying it to each listener and writing
// it for each page would recurse once per level, so the request is turned away whole.
TEST_F(Fixture, AnEventNestedBeyondTheBoundIsRefusedWithoutReachingAnyone) {
  // nested(d) is d brackets opened, then d closed, for example nested(2) is "[[]]".
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  std::atomic<int> heard{0};
  app.listen("deep", [&](const nlohmann::json&) { ++heard; });
  // A payload of exactly kMaxJsonDepth sits two more levels down in the message (the outer object
  // and args), so it too is over the bound.
  for (std::size_t depth : {std::size_t{100000}, shell::kMaxJsonDepth}) {
    SCOPED_TRACE(depth);
    Answer a = send(R"({"cmd":"plugin:event|emit","args":{"event":"deep","payload":)" + nested(depth) + "}}");
    ASSERT_TRUE(a.answered);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, R"("malformed IPC message: nested deeper than 256 levels")");
  }
  // The message itself takes two levels: a payload two below the bound goes through.
  std::promise<void> got;
  app.listen("fits", [&](const nlohmann::json&) { got.set_value(); });
  Answer a =
      send(R"({"cmd":"plugin:event|emit","args":{"event":"fits","payload":)" + nested(shell::kMaxJsonDepth - 2) + "}}");
  EXPECT_TRUE(a.ok) << a.json;
  EXPECT_EQ(got.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The refused requests reached the "deep" listener zero times.
  EXPECT_EQ(heard.load(), 0);
}

TEST(PageUri, OnlyTheProgramsOwnOrigin) {
  EXPECT_EQ(shell::page_uri("index.html"), "app://localhost/index.html");
  EXPECT_EQ(shell::page_uri("/setting.html"), "app://localhost/setting.html");
  EXPECT_TRUE(shell::is_own_page_uri("app://localhost/update.html"));
  EXPECT_FALSE(shell::is_own_page_uri("app://localhost"));
  EXPECT_FALSE(shell::is_own_page_uri("app://localhostx/"));
  EXPECT_FALSE(shell::is_own_page_uri("file:///etc/passwd"));
}

// The policy gains a script-src of 'self' followed by the hashes in order. "; " is added only when
// the policy lacks a trailing semicolon: "default-src 'self'" becomes "default-src 'self';
// script-src 'self';".
TEST(ContentSecurityPolicy, ExtendsThePolicyWithTheInjectedScripts) {
  const std::string policy = "default-src 'self'; img-src 'self' asset: https:; style-src 'self' 'unsafe-inline';";
  EXPECT_EQ(shell::content_security_policy(policy, {"'sha256-AAA='", "'sha256-BBB='"}),
            policy + " script-src 'self' 'sha256-AAA=' 'sha256-BBB=';");
  EXPECT_EQ(shell::content_security_policy("default-src 'self'", {}), "default-src 'self'; script-src 'self';");
}

// Only the final extension counts, so hashed asset names map normally; a path with no extension
// gets application/octet-stream.
TEST(MediaTypes, ByExtension) {
  EXPECT_EQ(shell::media_type_for("/index.html"), "text/html");
  EXPECT_EQ(shell::media_type_for("/assets/main-a4b68999.js"), "text/javascript");
  EXPECT_EQ(shell::media_type_for("/assets/global-c2114206.css"), "text/css");
  EXPECT_EQ(shell::media_type_for("/assets/Poppins-Bold-98367651.ttf"), "font/ttf");
  EXPECT_EQ(shell::media_type_for("/logo.png"), "image/png");
  EXPECT_EQ(shell::media_type_for("/README"), "application/octet-stream");
}

// The runtime is built with 1 and six spawned tasks block, yet a seventh still runs within 5
// seconds, so spawn does not queue it behind them.
TEST(TaskRuntime, ALongTaskNeverStarvesTheOthers) {
  shell::TaskRuntime runtime(1);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> blocked{0};
  for (int i = 0; i < 6; ++i)
    runtime.spawn([&, released] {
      ++blocked;
      released.wait();
    });
  std::promise<void> ran;
  runtime.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // Ends the six waits so the blocked tasks can return.
  release.set_value();
}

}  // namespace
