# The built-in shader programs: name, stage, source and the macros that select
# the variant. FOLD marks the specialization-constant programs, whose function
# calls are inlined and whose once-assigned locals are forwarded so that the
# respecializer sees each use of a constant directly.

# Compute programs.
morvex_shader_program(BicubicScalingCS comp bicubic_scaling_cs.glsl)
morvex_shader_program(BoxFilterCS comp box_filter_cs.glsl)
morvex_shader_program(FbChangesClearCS comp fb_changes_clear_cs.glsl)
morvex_shader_program(FbReadAnyChangesCS comp fb_read_any_changes_cs.glsl)
morvex_shader_program(FbReadAnyFullCS comp fb_read_any_full_cs.glsl)
morvex_shader_program(FbReinterpretCS comp fb_reinterpret_cs.glsl)
morvex_shader_program(FbWriteColorCS comp fb_write_color_cs.glsl)
morvex_shader_program(FbWriteDepthCS comp fb_write_depth_cs.glsl)
morvex_shader_program(FbWriteDepthCSMS comp fb_write_depth_cs.glsl DEFINES VESK_MULTISAMPLED)
morvex_shader_program(GaussianFilterRGB3x3CS comp gaussian_filter_rgb3x3_cs.glsl)
morvex_shader_program(HistogramAverageCS comp histogram_average_cs.glsl)
morvex_shader_program(HistogramClearCS comp histogram_clear_cs.glsl)
morvex_shader_program(HistogramSetCS comp histogram_set_cs.glsl)
morvex_shader_program(IdleCS comp idle_cs.glsl)
morvex_shader_program(LuminanceHistogramCS comp luminance_histogram_cs.glsl)
morvex_shader_program(RSPModifyCS comp rsp_modify_cs.glsl)
morvex_shader_program(RSPProcessCS comp rsp_process_cs.glsl)
morvex_shader_program(RSPSmoothNormalCS comp rsp_smooth_normal_cs.glsl)
morvex_shader_program(RSPVertexTestZCS comp rsp_vertex_test_z_cs.glsl)
morvex_shader_program(RSPVertexTestZCSMS comp rsp_vertex_test_z_cs.glsl DEFINES VESK_MULTISAMPLED)
morvex_shader_program(RSPWorldCS comp rsp_world_cs.glsl)
morvex_shader_program(TextureDecodeCS comp texture_decode_cs.glsl)

# Full-screen passes.
morvex_shader_program(FullScreenVS vert full_screen_vs.glsl)
morvex_shader_program(ComposePS frag compose_ps.glsl)
morvex_shader_program(DebugPS frag debug_ps.glsl)
morvex_shader_program(FbChangesDrawColorPS frag fb_changes_draw_ps.glsl)
morvex_shader_program(FbChangesDrawDepthPS frag fb_changes_draw_ps.glsl DEFINES VESK_DEPTH)
morvex_shader_program(PostProcessPS frag post_process_ps.glsl)
morvex_shader_program(RtCopyColorToDepthPS frag rt_copy_color_to_depth_ps.glsl)
morvex_shader_program(RtCopyColorToDepth2XPS frag rt_copy_color_to_depth_ps.glsl DEFINES VESK_SAMPLES=2)
morvex_shader_program(RtCopyColorToDepth4XPS frag rt_copy_color_to_depth_ps.glsl DEFINES VESK_SAMPLES=4)
morvex_shader_program(RtCopyColorToDepth8XPS frag rt_copy_color_to_depth_ps.glsl DEFINES VESK_SAMPLES=8)
morvex_shader_program(RtCopyDepthToColorPS frag rt_copy_depth_to_color_ps.glsl)
morvex_shader_program(RtCopyDepthToColor2XPS frag rt_copy_depth_to_color_ps.glsl DEFINES VESK_SAMPLES=2)
morvex_shader_program(RtCopyDepthToColor4XPS frag rt_copy_depth_to_color_ps.glsl DEFINES VESK_SAMPLES=4)
morvex_shader_program(RtCopyDepthToColor8XPS frag rt_copy_depth_to_color_ps.glsl DEFINES VESK_SAMPLES=8)
morvex_shader_program(TextureCopyPS frag texture_copy_ps.glsl)
morvex_shader_program(TextureResolveSamples2XPS frag texture_copy_ps.glsl DEFINES VESK_SAMPLES=2)
morvex_shader_program(TextureResolveSamples4XPS frag texture_copy_ps.glsl DEFINES VESK_SAMPLES=4)
morvex_shader_program(TextureResolveSamples8XPS frag texture_copy_ps.glsl DEFINES VESK_SAMPLES=8)
morvex_shader_program(VideoInterfacePSRegular frag video_interface_ps.glsl)
morvex_shader_program(VideoInterfacePSPixel frag video_interface_ps.glsl DEFINES VESK_PIXEL_FILTER)

# Raster programs: the dynamic ubershader and the specialization-constant
# programs, with the indexed texture tables.
morvex_shader_program(RasterVSDynamic vert raster_vs.glsl DEFINES VESK_FLAT_COLOR)
morvex_shader_program(RasterVSSpecConstant vert raster_vs.glsl DEFINES VESK_SPEC_CONSTANTS FOLD)
morvex_shader_program(RasterVSSpecConstantFlat vert raster_vs.glsl DEFINES VESK_SPEC_CONSTANTS VESK_FLAT_COLOR FOLD)
morvex_shader_program(RasterPSDynamic frag raster_ps.glsl DEFINES VESK_FLAT_COLOR)
morvex_shader_program(RasterPSDynamicMS frag raster_ps.glsl DEFINES VESK_FLAT_COLOR VESK_MULTISAMPLED)
morvex_shader_program(RasterPSSpecConstant frag raster_ps.glsl DEFINES VESK_SPEC_CONSTANTS FOLD)
morvex_shader_program(RasterPSSpecConstantMS frag raster_ps.glsl DEFINES VESK_SPEC_CONSTANTS VESK_MULTISAMPLED FOLD)
morvex_shader_program(RasterPSSpecConstantFlat frag raster_ps.glsl DEFINES VESK_SPEC_CONSTANTS VESK_FLAT_COLOR FOLD)
morvex_shader_program(RasterPSSpecConstantFlatMS frag raster_ps.glsl
    DEFINES VESK_SPEC_CONSTANTS VESK_FLAT_COLOR VESK_MULTISAMPLED FOLD)

# The same pixel programs with bounded texture tables, for devices without
# descriptor indexing.
morvex_shader_program(RasterPSDynamicBounded frag raster_ps.glsl DEFINES VESK_FLAT_COLOR VESK_BOUNDED_TEXTURES)
morvex_shader_program(RasterPSDynamicMSBounded frag raster_ps.glsl
    DEFINES VESK_FLAT_COLOR VESK_MULTISAMPLED VESK_BOUNDED_TEXTURES)
morvex_shader_program(RasterPSSpecConstantBounded frag raster_ps.glsl
    DEFINES VESK_SPEC_CONSTANTS VESK_BOUNDED_TEXTURES FOLD)
morvex_shader_program(RasterPSSpecConstantMSBounded frag raster_ps.glsl
    DEFINES VESK_SPEC_CONSTANTS VESK_MULTISAMPLED VESK_BOUNDED_TEXTURES FOLD)
morvex_shader_program(RasterPSSpecConstantFlatBounded frag raster_ps.glsl
    DEFINES VESK_SPEC_CONSTANTS VESK_FLAT_COLOR VESK_BOUNDED_TEXTURES FOLD)
morvex_shader_program(RasterPSSpecConstantFlatMSBounded frag raster_ps.glsl
    DEFINES VESK_SPEC_CONSTANTS VESK_FLAT_COLOR VESK_MULTISAMPLED VESK_BOUNDED_TEXTURES FOLD)

# Post-blend dither passes.
morvex_shader_program(PostBlendDitherNoiseAddPS frag post_blend_dither_ps.glsl DEFINES VESK_DITHER_MODE=0)
morvex_shader_program(PostBlendDitherNoiseSubPS frag post_blend_dither_ps.glsl DEFINES VESK_DITHER_MODE=1)
morvex_shader_program(PostBlendDitherNoiseSubNegativePS frag post_blend_dither_ps.glsl DEFINES VESK_DITHER_MODE=2)
