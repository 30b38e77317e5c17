# The TV layout's animated pictures (QMovie reads GIF), compiled in under their asset paths.
file(GLOB OV_TV_MOVIES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/orvane/assets/tv/*.gif)
qt_add_resources(App ov_tv_movies PREFIX "/" BASE ${PROJECT_SOURCE_DIR}/orvane FILES ${OV_TV_MOVIES})
