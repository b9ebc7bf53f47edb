// The GLib owners: who holds which reference, floating references sunk on the way in,
// and the one text a GError becomes.
#include "handles/glib.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace noctavo {
namespace {

// The object tests read GObject's reference count directly and use weak references to notice an
// object's end, which tells a reference handed over from one added. The variant tests instead read
// a value after another holder has let go. The error cases run from one table through both the
// plain function and the out-parameter holder, which must give the same text. The last test
// compares the thread's default main context before, during and after a scope.
guint ref_count(gpointer object) { return g_atomic_int_get(&G_OBJECT(object)->ref_count); }

// Notes when `object` is finalized.
void watch_finalize(GObject* object, bool* finalized) {
    // A weak reference does not raise the count, so the counts checked in the tests stay exact.
    // The callback writes through the flag's pointer, so the flag must outlive the object.
    g_object_weak_ref(
        object, [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, finalized);
}

TEST(GObjectPtr, AdoptTakesOverTheReferenceAndDropsItAtTheEnd) {
    bool finalized = false;
    {
        auto owner = adopt_object(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
        watch_finalize(owner.get(), &finalized);
        EXPECT_EQ(ref_count(owner.get()), 1U);
    }
    EXPECT_TRUE(finalized);
}

TEST(GObjectPtr, RefTakesAReferenceOfItsOwn) {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    bool finalized = false;
    watch_finalize(object, &finalized);
    {
        auto owner = ref_object(object);
        EXPECT_EQ(owner.get(), object);
        // One reference is the test's and one the owner's. Leaving the scope drops only the
        // owner's, which brings the count back to 1.
        EXPECT_EQ(ref_count(object), 2U);
    }
    EXPECT_FALSE(finalized);
    EXPECT_EQ(ref_count(object), 1U);
    g_object_unref(object);
    EXPECT_TRUE(finalized);
}

TEST(GObjectPtr, AFloatingReferenceIsSunkWhetherAdoptedOrReferenced) {
    // A new object of this type has a count of 1, and that reference is floating. Sinking claims
    // it without adding another, so the count stays 1; left floating, it could be claimed by the
    // next code that sinks it.
    auto adopted = adopt_object(G_INITIALLY_UNOWNED(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr)));
    EXPECT_FALSE(g_object_is_floating(adopted.get()));
    EXPECT_EQ(ref_count(adopted.get()), 1U);

    auto sunk = ref_sink_object(G_INITIALLY_UNOWNED(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr)));
    EXPECT_FALSE(g_object_is_floating(sunk.get()));
    EXPECT_EQ(ref_count(sunk.get()), 1U);

    // On an instance that is not floating, ref_sink is a plain ref.
    auto again = ref_sink_object(sunk.get());
    EXPECT_EQ(ref_count(sunk.get()), 2U);
}

TEST(GObjectPtr, MovesHandTheReferenceOverAndAssignmentDropsTheOldOne) {
    bool first_finalized = false;
    auto first = adopt_object(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    watch_finalize(first.get(), &first_finalized);
    GObject* const first_raw = first.get();

    GObjectPtr<GObject> moved(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(moved.get(), first_raw);
    EXPECT_EQ(ref_count(first_raw), 1U);

    // From here first_raw dangles, so only the flag may be used to learn what became of the first
    // object.
    moved = adopt_object(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    EXPECT_TRUE(first_finalized);

    moved = nullptr;
    EXPECT_FALSE(moved);
}

TEST(GObjectPtr, ReleaseHandsTheReferenceToTheCaller) {
    bool finalized = false;
    auto owner = adopt_object(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    watch_finalize(owner.get(), &finalized);
    // The count is still 1, but that reference now belongs to the test, which must drop it by
    // hand.
    GObject* released = owner.release();
    EXPECT_FALSE(owner);
    EXPECT_FALSE(finalized);
    g_object_unref(released);
    EXPECT_TRUE(finalized);
}

TEST(GVariantPtr, AdoptSinksAFloatingValueSoThatAConsumerCannotTakeIt) {
    GVariantPtr value = adopt_variant(g_variant_new_string("kept"));
    ASSERT_TRUE(value);
    EXPECT_FALSE(g_variant_is_floating(value.get()));
    {
        // A container takes floating children for itself; a full one it references.
        const GVariantPtr tuple = adopt_variant(g_variant_new("(@s)", value.get()));
        EXPECT_FALSE(g_variant_is_floating(tuple.get()));
    }
    // The tuple is gone by now. Had the value still been floating, the tuple would have taken the
    // only reference and dropped it at the end of its scope, leaving this read on freed memory.
    EXPECT_STREQ(g_variant_get_string(value.get(), nullptr), "kept");
}

TEST(GVariantPtr, AdoptKeepsAFullReferenceAsItIs) {
    // Sinking gives the test a full reference to the tuple, matched by the explicit unref further
    // down.
    GVariant* tuple = g_variant_ref_sink(g_variant_new("(s)", "inner"));
    GVariant* child = nullptr;
    g_variant_get(tuple, "(@s)", &child);  // a full reference of the caller's
    const GVariantPtr owned = adopt_variant(child);
    EXPECT_FALSE(g_variant_is_floating(owned.get()));
    // With the tuple's hold gone, the read below relies on the reference that adopt_variant took
    // over.
    g_variant_unref(tuple);
    EXPECT_STREQ(g_variant_get_string(owned.get(), nullptr), "inner");
}

TEST(GVariantPtr, RefTakesAReferenceOfItsOwn) {
    GVariantPtr first = adopt_variant(g_variant_new_int32(7));
    const GVariantPtr second = ref_variant(first.get());
    // The read below works only if the second owner added a reference and did not just copy the
    // pointer.
    first.reset();
    EXPECT_EQ(g_variant_get_int32(second.get()), 7);
}

TEST(GVariantPtr, NullStaysNull) {
    EXPECT_FALSE(adopt_variant(nullptr));
    EXPECT_FALSE(ref_variant(nullptr));
    // The type is spelled out because a bare nullptr gives the template nothing to deduce it from.
    EXPECT_FALSE(adopt_object<GObject>(nullptr));
    EXPECT_FALSE(ref_object<GObject>(nullptr));
}

// The text is expected from error_text and from the holder's text(), the message from its
// message(). They differ in two cases: with no error the text is a fallback and the message is
// empty, and for a remote D-Bus error only the message keeps the GDBus.Error: prefix.
struct ErrorTextCase {
    const char* label;
    // A function rather than a ready error, because the test calls it twice to give each of its
    // two holders a GError of its own.
    GError* (*make)();  // null: no error
    const char* text;
    const char* message;
};

const ErrorTextCase kErrorTexts[] = {
    {"NoError", nullptr, "unknown error", ""},
    {"LocalError", [] { return g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Timeout was reached"); },
     "Timeout was reached", "Timeout was reached"},
    {"KeyFileError",
     [] { return g_error_new_literal(G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_NOT_FOUND, "Key file does not have group"); },
     "Key file does not have group", "Key file does not have group"},
    {"RemoteDbusError",
     [] { return g_dbus_error_new_for_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "Permission denied"); },
     "org.freedesktop.DBus.Error.AccessDenied: Permission denied",
     "GDBus.Error:org.freedesktop.DBus.Error.AccessDenied: Permission denied"},
    {"RemoteErrorWithAColonInItsMessage",
     [] {
         // The colon inside the message must survive: only the leading GDBus.Error: is removed,
         // not everything up to some later colon.
         return g_dbus_error_new_for_dbus_error("org.freedesktop.DBus.Error.ServiceUnknown",
                                                "The name org.example: was not provided");
     },
     "org.freedesktop.DBus.Error.ServiceUnknown: The name org.example: was not provided",
     "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name org.example: was not provided"},
};

class ErrorText : public ::testing::TestWithParam<ErrorTextCase> {};

TEST_P(ErrorText, IsTheSameThroughTheFunctionAndTheOutParameter) {
    const ErrorTextCase& c = GetParam();
    const GErrorPtr error(c.make != nullptr ? c.make() : nullptr);
    EXPECT_EQ(error_text(error.get()), c.text);

    GErrorOut out;
    EXPECT_FALSE(out);
    // Writing through out() stands in for a GLib call that fails and fills its GError** argument;
    // with no maker the holder stays unset.
    if (c.make != nullptr) *out.out() = c.make();
    EXPECT_EQ(static_cast<bool>(out), c.make != nullptr);
    EXPECT_EQ(out.text(), c.text);
    EXPECT_STREQ(out.message(), c.message);
}

// The label becomes part of the test's name, so labels must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Cases, ErrorText, ::testing::ValuesIn(kErrorTexts),
                         [](const auto& test_case) { return std::string(test_case.param.label); });

TEST(ThreadDefaultContext, IsTheThreadDefaultForItsScopeOnly) {
    const GMainContextPtr context(g_main_context_new());
    // The earlier default is saved and compared afterwards, so the test does not assume that the
    // thread started without one.
    GMainContext* const before = g_main_context_get_thread_default();
    {
        const ThreadDefaultContext scope(context.get());
        EXPECT_EQ(g_main_context_get_thread_default(), context.get());
    }
    EXPECT_EQ(g_main_context_get_thread_default(), before);
}

}  // namespace
}  // namespace noctavo
