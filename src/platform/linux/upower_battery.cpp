#include "platform/linux/upower_battery.h"

#include <string>
#include <utility>
#include <vector>

#include "handles/glib.h"

namespace noctavo::platform {
namespace {

constexpr const char* kBusName = "org.freedesktop.UPower";
constexpr const char* kManagerPath = "/org/freedesktop/UPower";
constexpr const char* kManagerInterface = "org.freedesktop.UPower";
constexpr const char* kDeviceInterface = "org.freedesktop.UPower.Device";
constexpr int kCallTimeoutMs = 2000;

// UPower's device kinds and states.
constexpr guint32 kKindBattery = 2;
enum : guint32 {
    kStateUnknown = 0,
    kStateCharging = 1,
    kStateDischarging = 2,
    kStateEmpty = 3,
    kStateFullyCharged = 4,
    kStatePendingCharge = 5,
    kStatePendingDischarge = 6,
};

BatteryState state_of(guint32 state) {
    switch (state) {
        case kStateCharging:
            return BatteryState::charging;
        case kStateDischarging:
            return BatteryState::discharging;
        case kStateEmpty:
            return BatteryState::empty;
        case kStateFullyCharged:
            return BatteryState::full;
        // Plugged in but held from charging (a charge limit): on mains.
        case kStatePendingCharge:
            return BatteryState::full;
        case kStatePendingDischarge:
        case kStateUnknown:
        default:
            return BatteryState::unknown;
    }
}

}  // namespace

struct UPowerBattery::Impl {
    GMainContextPtr context{g_main_context_new()};
    GObjectPtr<GDBusProxy> manager;
    struct Device {
        std::string path;
        GObjectPtr<GDBusProxy> proxy;
    };
    std::vector<Device> devices;
    bool devices_stale = true;
    gulong signal_handler = 0;
    gulong owner_handler = 0;

    ~Impl() {
        if (manager) {
            if (signal_handler) g_signal_handler_disconnect(manager.get(), signal_handler);
            if (owner_handler) g_signal_handler_disconnect(manager.get(), owner_handler);
        }
        devices.clear();
        manager.reset();
        // Let GDBus drop what it still queued for this context.
        while (g_main_context_iteration(context.get(), FALSE)) {
        }
    }

    void pump() {
        // Delivers pending change signals: the proxies update their caches here.
        for (int i = 0; i < 256 && g_main_context_iteration(context.get(), FALSE); ++i) {
        }
    }

    // Re-reads the device list, keeping the proxies of devices already known.
    bool enumerate() {
        GErrorOut error;
        const GVariantPtr reply = adopt_variant(g_dbus_proxy_call_sync(
            manager.get(), "EnumerateDevices", nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, error.out()));
        if (!reply) return false;
        std::vector<Device> fresh;
        GVariantIter* iter_raw = nullptr;
        g_variant_get(reply.get(), "(ao)", &iter_raw);
        const GVariantIterPtr iter(iter_raw);
        const gchar* path = nullptr;
        ThreadDefaultContext scope(context.get());
        while (g_variant_iter_next(iter.get(), "&o", &path)) {
            Device device{path, nullptr};
            for (auto& known : devices) {
                if (known.path == device.path && known.proxy) {
                    device.proxy = std::move(known.proxy);
                    break;
                }
            }
            if (!device.proxy) {
                GErrorOut proxy_error;
                device.proxy = adopt_object(g_dbus_proxy_new_for_bus_sync(
                    G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS, nullptr, kBusName,
                    device.path.c_str(), kDeviceInterface, nullptr, proxy_error.out()));
            }
            fresh.push_back(std::move(device));
        }
        devices = std::move(fresh);
        devices_stale = false;
        return true;
    }

    static void on_signal(GDBusProxy*, const gchar*, const gchar* signal_name, GVariant*, gpointer self) {
        const std::string name = signal_name;
        if (name == "DeviceAdded" || name == "DeviceRemoved") static_cast<Impl*>(self)->devices_stale = true;
    }
    static void on_owner(GObject*, GParamSpec*, gpointer self) { static_cast<Impl*>(self)->devices_stale = true; }
};

UPowerBattery::UPowerBattery(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UPowerBattery::~UPowerBattery() = default;

std::unique_ptr<UPowerBattery> UPowerBattery::connect() {
    auto impl = std::make_unique<Impl>();
    {
        ThreadDefaultContext scope(impl->context.get());
        GErrorOut error;
        impl->manager = adopt_object(
            g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SYSTEM, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr,
                                          kBusName, kManagerPath, kManagerInterface, nullptr, error.out()));
        if (!impl->manager) return nullptr;
        impl->signal_handler =
            g_signal_connect(impl->manager.get(), "g-signal", G_CALLBACK(Impl::on_signal), impl.get());
        impl->owner_handler =
            g_signal_connect(impl->manager.get(), "notify::g-name-owner", G_CALLBACK(Impl::on_owner), impl.get());
    }
    // The first call also starts UPower when the bus activates it on demand.
    if (!impl->enumerate()) return nullptr;
    return std::unique_ptr<UPowerBattery>(new UPowerBattery(std::move(impl)));
}

std::optional<std::vector<BatteryInfo>> UPowerBattery::batteries() {
    Impl& d = *impl_;
    d.pump();
    if (d.devices_stale && !d.enumerate()) return std::nullopt;

    std::vector<BatteryInfo> out;
    for (const auto& device : d.devices) {
        if (!device.proxy) continue;  // could not be reached: nothing to read
        GDBusProxy* proxy = device.proxy.get();
        auto property = [proxy](const char* name, const GVariantType* type) {
            GVariantPtr value = adopt_variant(g_dbus_proxy_get_cached_property(proxy, name));
            if (value && !g_variant_is_of_type(value.get(), type)) value.reset();
            return value;
        };
        const auto kind = property("Type", G_VARIANT_TYPE_UINT32);
        if (!kind || g_variant_get_uint32(kind.get()) != kKindBattery) continue;
        // Peripherals (a mouse that reports as a battery) do not power the computer.
        if (const auto supply = property("PowerSupply", G_VARIANT_TYPE_BOOLEAN);
            supply && !g_variant_get_boolean(supply.get()))
            continue;
        if (const auto present = property("IsPresent", G_VARIANT_TYPE_BOOLEAN);
            present && !g_variant_get_boolean(present.get()))
            continue;
        BatteryInfo info;
        const auto energy = property("Energy", G_VARIANT_TYPE_DOUBLE);
        const auto full = property("EnergyFull", G_VARIANT_TYPE_DOUBLE);
        const auto state = property("State", G_VARIANT_TYPE_UINT32);
        if (energy && full) {
            info.readable = true;
            info.energy_wh = g_variant_get_double(energy.get());
            info.energy_full_wh = g_variant_get_double(full.get());
            info.state = state ? state_of(g_variant_get_uint32(state.get())) : BatteryState::unknown;
        }
        out.push_back(info);
    }
    return out;
}

}  // namespace noctavo::platform
