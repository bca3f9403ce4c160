// The owners of C objects and of the data handed to GLib with a callback: each object is
// released exactly once, and data goes when GLib drops the callback, not before.
#include <utility>

#include <gtest/gtest.h>

#include "shell/cairo_owned.h"
#include "shell/owned.h"

namespace {

// Reads the GObject's reference count directly from its struct.
guint refs(gpointer object) { return G_OBJECT(object)->ref_count; }

// Counts its deletions; moved-from copies do not count.
struct Tracked {
  // Null in a moved-from copy, so only the last holder's destructor counts a deletion.
  int* deleted;
  int* heard = nullptr;
  explicit Tracked(int* d, int* h = nullptr) : deleted(d), heard(h) {}
  // The move steals `deleted` and copies `heard`; assignment is deleted, so only move construction
  // is possible.
  Tracked(Tracked&& other) noexcept : deleted(std::exchange(other.deleted, nullptr)), heard(other.heard) {}
  Tracked& operator=(Tracked&&) = delete;
  ~Tracked() {
    if (deleted) ++*deleted;
  }
};

// owned_data<Tracked> recovers the stored Tracked from the pointer GLib hands the handler.
void on_notify(GObject*, GParamSpec*, gpointer data) { ++*shell::owned_data<Tracked>(data).heard; }

// Emits "notify" (the one signal every GObject has) without a property behind it.
void emit(GObject* object) {
  // The spec is created floating; ref_sink makes it owned so the unref after the emit frees it.
  GParamSpec* spec = g_param_spec_int("probe", nullptr, nullptr, 0, 1, 0, G_PARAM_READWRITE);
  g_param_spec_ref_sink(spec);
  g_signal_emit_by_name(object, "notify", spec);
  g_param_spec_unref(spec);
}

TEST(Ref, AdoptRefSinkAndCopiesEachOwnOneReference) {
  GObject* raw = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  gpointer alive = raw;
  g_object_add_weak_pointer(raw, &alive);
  {
    auto adopted = shell::Ref<GObject>::adopt(raw);
    EXPECT_EQ(refs(raw), 1u) << "adopt takes over the caller's reference";
    {
      auto other = shell::Ref<GObject>::ref(raw);
      EXPECT_EQ(refs(raw), 2u);
      shell::Ref<GObject> copy = other;
      EXPECT_EQ(refs(raw), 3u);
      shell::Ref<GObject> moved = std::move(copy);
      EXPECT_EQ(refs(raw), 3u) << "a move hands the reference on";
      // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
      EXPECT_EQ(copy.get(), nullptr);
      // `moved` drops its reference and takes one from `other`, so the count stays 3.
      moved = other;  // assigning drops the old reference and takes a new one
      EXPECT_EQ(refs(raw), 3u);
    }
    EXPECT_EQ(refs(raw), 1u);
    // release hands back the raw pointer without an unref; re-adopting it makes the scope's end
    // drop that one reference.
    GObject* given = adopted.release();
    EXPECT_EQ(adopted.get(), nullptr);
    adopted = shell::Ref<GObject>::adopt(given);
  }
  // The weak pointer is cleared when the object is finalized.
  EXPECT_EQ(alive, nullptr) << "the last owner finalizes the object";

  GObject* floating = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
  alive = floating;
  g_object_add_weak_pointer(floating, &alive);
  {
    // sink turns the floating reference into an owned one without adding another, so the count is
    // 1.
    auto sunk = shell::Ref<GObject>::sink(floating);
    EXPECT_FALSE(g_object_is_floating(floating));
    EXPECT_EQ(refs(floating), 1u);
  }
  EXPECT_EQ(alive, nullptr);
}

TEST(Handle, FreesWhatItHoldsOnceOnEveryPath) {
  cairo_surface_t* a = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_surface_t* b = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  // The test's extra reference puts the count at 2 while a handle holds the surface and 1 after
  // the handle frees it.
  cairo_surface_reference(a);  // the test's own, to watch the count
  cairo_surface_reference(b);
  {
    shell::CairoSurface first{a};
    shell::CairoSurface second = std::move(first);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(cairo_surface_get_reference_count(a), 2u);
    second.reset(b);
    EXPECT_EQ(cairo_surface_get_reference_count(a), 1u) << "reset frees the old object";
    shell::CairoSurface third;
    third = std::move(second);
    EXPECT_EQ(cairo_surface_get_reference_count(b), 2u);
    cairo_surface_t* given = third.release();
    EXPECT_EQ(cairo_surface_get_reference_count(b), 2u) << "release frees nothing";
    // Retaking the released surface makes the scope's end free it, leaving the test's own
    // reference.
    third.reset(given);
  }
  EXPECT_EQ(cairo_surface_get_reference_count(b), 1u);
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);

  // An out-parameter frees what was held before the call fills it.
  shell::ErrorHandle error{g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_FAILED, "first")};
  // out() frees the held error and returns a slot set to null, as g_set_error requires.
  GError** slot = error.out();
  EXPECT_EQ(*slot, nullptr);
  g_set_error_literal(slot, G_FILE_ERROR, G_FILE_ERROR_NOENT, "second");
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->message, "second");
}

TEST(ConnectOwned, TheHandlerSeesItsDataUntilItIsDisconnectedOrTheObjectGoes) {
  // Covers both ends of the handler: a disconnect frees the data at once, and otherwise the
  // object's finalization frees it. Either way it is freed only once.
  for (const bool disconnect : {true, false}) {
    SCOPED_TRACE(disconnect ? "disconnected" : "object finalized");
    int deleted = 0, heard = 0;
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    // The temporary Tracked is moved into the owner; the moved-from temporary counts nothing.
    const gulong id = shell::connect_owned(object, "notify", G_CALLBACK(&on_notify), Tracked{&deleted, &heard});
    ASSERT_NE(id, 0u);
    emit(object);
    emit(object);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(deleted, 0);
    if (disconnect) {
      g_signal_handler_disconnect(object, id);
      EXPECT_EQ(deleted, 1);
      emit(object);
      EXPECT_EQ(heard, 2);
    }
    g_object_unref(object);
    EXPECT_EQ(deleted, 1);
  }
}

TEST(SourcesOwned, DataGoesWithTheSourceWhetherItRanOrWasRemoved) {
  GMainContext* context = g_main_context_default();
  int deleted = 0;
  // A 60-second timeout that never fires in the test; removing it is what frees the data.
  const guint removed = shell::timeout_owned(
      G_PRIORITY_DEFAULT, 60'000, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, Tracked{&deleted});
  EXPECT_EQ(deleted, 0);
  g_source_remove(removed);
  EXPECT_EQ(deleted, 1);

  int heard = 0;
  // The idle source runs once and returns G_SOURCE_REMOVE, which frees its data.
  shell::idle_owned(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        ++*shell::owned_data<Tracked>(data).heard;
        return G_SOURCE_REMOVE;
      },
      Tracked{&deleted, &heard});
  while (g_main_context_pending(context)) g_main_context_iteration(context, FALSE);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(deleted, 2);
}

TEST(SetOwnedData, LivesUntilReplacedOrTheObjectGoes) {
  int deleted = 0;
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  // Builds a Tracked in place from the arguments and stores it under key "k".
  Tracked& first = shell::set_owned_data<Tracked>(object, "k", &deleted);
  EXPECT_EQ(g_object_get_data(object, "k"), &first);
  // Replacing the data under the same key deletes the first Tracked.
  shell::set_owned_data<Tracked>(object, "k", &deleted);
  EXPECT_EQ(deleted, 1);
  g_object_unref(object);
  EXPECT_EQ(deleted, 2);
}

TEST(SignalConnection, DisconnectsWhileTheObjectLivesAndSurvivesItsEnd) {
  int deleted = 0, heard = 0;
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  {
    // The connection owns both the handler and its data.
    auto connection =
        shell::SignalConnection::connect(object, "notify", G_CALLBACK(&on_notify), Tracked{&deleted, &heard});
    shell::SignalConnection moved = std::move(connection);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
    EXPECT_FALSE(connection);
    EXPECT_TRUE(moved);
    emit(object);
    EXPECT_EQ(heard, 1);
  }
  EXPECT_EQ(deleted, 1) << "the connection's end disconnects the handler";
  emit(object);
  EXPECT_EQ(heard, 1);

  // Here the object ends first: its finalization frees the handler's data and leaves the
  // connection false.
  auto outlives = shell::SignalConnection::connect(object, "notify", G_CALLBACK(&on_notify), Tracked{&deleted, &heard});
  g_object_unref(object);
  EXPECT_EQ(deleted, 2);
  EXPECT_FALSE(outlives) << "the object's end leaves nothing to disconnect";
  // Called after the object's end; its data was already freed with the object.
  outlives.disconnect();
}

}  // namespace
