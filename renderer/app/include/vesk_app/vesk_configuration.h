#pragma once
// The renderer's three settings records: the persistent user configuration
// (kept as JSON in the renderer's data folder when the host wants a file), and
// the emulation accuracy switches and enhancements, which are not persistent.

#include <cstdint>
#include <iosfwd>

#include <nlohmann/json_fwd.hpp>

namespace Vesk {

// vesk_configuration.cpp
struct UserConfiguration {
    enum class GraphicsAPI : int32_t { D3D12 = 0, Vulkan = 1, Metal = 2, Automatic = 3 };
    enum class Resolution : int32_t { Original = 0, WindowIntegerScale = 1, Manual = 2 };
    enum class Antialiasing : int32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
    enum class Filtering : int32_t { Nearest = 0, Linear = 1, AntiAliasedPixelScaling = 2 };
    enum class AspectRatio : int32_t { Original = 0, Expand = 1, Manual = 2 };
    enum class Upscale2D : int32_t { Original = 0, ScaledOnly = 1, All = 2 };
    enum class RefreshRate : int32_t { Original = 0, Display = 1, Manual = 2 };
    enum class InternalColorFormat : int32_t { Standard = 0, High = 1, Automatic = 2 };
    enum class HardwareResolve : int32_t { Disabled = 0, Enabled = 1, Automatic = 2 };
    // 0 double buffering, 1 triple buffering; a plain number in the file.
    using DisplayBuffering = int32_t;

    static constexpr int32_t ResolutionMultiplierLimit = 32;
    // The rectangle conversion divides by the multiplier, so it never goes
    // below this.
    static constexpr double MinimumResolutionMultiplier = 0.5;
    // 16/9 and 0.1 as 32-bit floats, the precision the settings were made in.
    static constexpr double DefaultAspectTarget = double(16.0f / 9.0f);
    static constexpr double MinimumAspectTarget = double(0.1f);
    static constexpr double MaximumAspectTarget = 100.0;

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    DisplayBuffering displayBuffering = 0;
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    double aspectTarget = DefaultAspectTarget;
    // The aspect settings of games that use the extended display-list commands.
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = DefaultAspectTarget;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    int32_t refreshRateTarget = 60;
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    // Keeps the GPU busy between frames ("High Performance State").
    bool idleWorkActive = true;
    // Enables the developer inspector and the renderer's SDL event filter.
    bool developerMode = false;

    // Clamps every field into its range, in place.
    void validate();
    uint32_t msaaSampleCount() const { return msaaSampleCount(antialiasing); }

    static uint32_t msaaSampleCount(Antialiasing antialiasing);
    // Only Vulkan runs on this platform.
    static bool isGraphicsAPISupported(GraphicsAPI api);
    // Automatic becomes the platform's API (Vulkan); other values stay.
    static GraphicsAPI resolveGraphicsAPI(GraphicsAPI api);
};

// Plain records without invariants: copied as raw bytes to the queue threads.
struct EmulatorConfiguration {
    struct {
        bool postBlendNoise = true;
        bool postBlendNoiseNegative = false;
    } dither;
    struct {
        bool renderToRAM = true;
        bool copyWithGPU = true;
    } framebuffer;
};

struct EnhancementConfiguration {
    enum PresentationMode : int32_t { Console = 0, SkipBuffering = 1, PresentEarly = 2 };

    struct {
        bool reinterpretFixULS = true;
    } framebuffer;
    struct {
        int32_t mode = SkipBuffering;
        bool removeBlackBorders = true;
    } presentation;
    struct {
        bool fixRectLR = true;
    } rect;
    struct {
        bool forceBranch = false;
    } f3dex;
    struct {
        bool fixBilerpMismatch = true;
        bool framebufferFastPath = true;
    } s2dex;
    struct {
        bool scaleLOD = false;
    } textures;
};

// vesk_configuration_json.cpp
// The user configuration file: one object whose "configuration" key holds
// every field by name, enumerations as strings.
struct ConfigurationJSON {
    // On a parse or type error prints "JSON parsing error: ..." to standard
    // error, resets the record to its defaults and returns false.
    static bool read(UserConfiguration& config, std::istream& stream);
    static bool write(const UserConfiguration& config, std::ostream& stream);
};

void to_json(nlohmann::json& j, const UserConfiguration& config);
void from_json(const nlohmann::json& j, UserConfiguration& config);
void to_json(nlohmann::json& j, UserConfiguration::GraphicsAPI value);
void from_json(const nlohmann::json& j, UserConfiguration::GraphicsAPI& value);
void to_json(nlohmann::json& j, UserConfiguration::Resolution value);
void from_json(const nlohmann::json& j, UserConfiguration::Resolution& value);
void to_json(nlohmann::json& j, UserConfiguration::Antialiasing value);
void from_json(const nlohmann::json& j, UserConfiguration::Antialiasing& value);
void to_json(nlohmann::json& j, UserConfiguration::Filtering value);
void from_json(const nlohmann::json& j, UserConfiguration::Filtering& value);
void to_json(nlohmann::json& j, UserConfiguration::AspectRatio value);
void from_json(const nlohmann::json& j, UserConfiguration::AspectRatio& value);
void to_json(nlohmann::json& j, UserConfiguration::Upscale2D value);
void from_json(const nlohmann::json& j, UserConfiguration::Upscale2D& value);
void to_json(nlohmann::json& j, UserConfiguration::RefreshRate value);
void from_json(const nlohmann::json& j, UserConfiguration::RefreshRate& value);
void to_json(nlohmann::json& j, UserConfiguration::InternalColorFormat value);
void from_json(const nlohmann::json& j, UserConfiguration::InternalColorFormat& value);
void to_json(nlohmann::json& j, UserConfiguration::HardwareResolve value);
void from_json(const nlohmann::json& j, UserConfiguration::HardwareResolve& value);

} // namespace Vesk
