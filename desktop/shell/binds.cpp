/*
 * Sends the bind list to the overlay when it has changed and starts the files of sound binds.
 * push_binds writes the list as a JSON key and compares it with the cached one; only when they
 * differ does a BindDecoder prepare the binds. Both push_binds and play_bind_sound read the store
 * under its lock and release it before handing anything on.
 */
#include "desktop/shell/binds.hpp"

#include <vector>

#include "core/json/writer.hpp"
#include "core/store/assets.hpp"
#include "core/store/library.hpp"
#include "core/store/record_codec.hpp"
#include "desktop/shell/shell_log.hpp"
#include "overlay/binds/bind_prepare.hpp"
#include "system/log/logging.hpp"

namespace pexlor::desktop {

std::string bind_list_key(std::span<const core::Bind> binds) {
    core::json::Writer writer(core::json::Layout::compact);
    writer.begin_array();
    // Defaults are only consulted for fields written as substitutes; any fixed record does.
    const core::Bind defaults = core::default_bind();
    for (const core::Bind& bind : binds) core::settings_codec::write_fields(writer, core::settings_codec::bind_codecs, bind, defaults);
    writer.end_array();
    return writer.take_text();
}

std::optional<overlay::OverlayBind> BindDecoder::next() {
    while (!binds_.empty()) {
        const core::Bind& bind = binds_.front();
        // Moves on before preparing, so a bind that fails is not tried again. The reference above
        // points into the caller's list and stays valid.
        binds_ = binds_.subspan(1);
        auto prepared = overlay::prepare_bind(bind, *ports_);
        if (prepared) return std::move(*prepared);
        shell_log()->warn("could not decode bind {}: {}", bind.name, prepared.error());
    }
    return std::nullopt;
}

void push_binds(Shell& shell, const core::StorePorts& ports) {
    std::vector<overlay::OverlayBind> prepared;
    {
        auto store = shell.store.lock();
        std::string key = bind_list_key(store->data.binds);
        // Taken while the store lock is held; code that needs both must keep this order, or two
        // threads could block each other.
        auto cache = shell.bind_cache.lock();
        if (*cache && (*cache)->key == key) return;
        // The decoder only views the store's list, so the store lock must be held until the last
        // bind is prepared.
        auto decoder = decode_binds_for_overlay(store->data.binds, ports);
        while (auto bind = decoder.next()) prepared.push_back(std::move(*bind));
        *cache = BindCache{std::move(key), prepared};
    }
    // Binds that failed are missing here but are part of the key, so they are tried again only
    // once the list changes.
    shell.overlay.send(overlay::command::SetBinds{std::move(prepared)});
}

void play_bind_sound(Shell& shell, std::string_view id, BindSoundStarter& starter, const core::StorePorts& ports) {
    std::string asset;
    float volume = 0.0f;
    {
        auto store = shell.store.lock();
        // Points into the store, so the asset and volume are copied out before the lock is
        // released.
        const core::Bind* bind = core::find_bind(store->data, id);
        if (!bind || bind->kind != "sound" || !bind->asset) return;
        asset = *bind->asset;
        // Not above 0 (NaN included): the settings' volume.
        volume = static_cast<float>(bind->volume > 0.0 ? bind->volume : store->data.settings.bindVolume);
    }
    auto path = core::asset_path(asset, ports);
    if (!path) {
        log::logger("pexlor_desktop::sound")->warn("could not open sound file: {}", asset);
        return;
    }
    starter.spawn_sound_file(std::move(*path), volume);
}

}  // namespace pexlor::desktop
