# The program finds data/, images/, license/ and lang/ beside its own file,
# so every executable gets a copy of runtime/ next to it after each build.
function(kt_copy_runtime target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory
            ${PROJECT_SOURCE_DIR}/runtime $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
