# The library a fuzz target (fuzz/<prefix>_fuzz.cpp) exercises, named by
# its prefix's first word: editor_control_* the control over the model,
# other editor_* the editor model, which is one library. Sets out to
# vornic_<library>, whether or not that library exists in this build.
function(vornic_fuzz_library name out)
  string(REGEX REPLACE "_fuzz$" "" prefix ${name})
  string(REGEX REPLACE "_.*$" "" library ${prefix})
  if(prefix MATCHES "^editor_control")
    set(library editor_control)
  elseif(library STREQUAL "editor")
    set(library editor_model)
  endif()
  set(${out} vornic_${library} PARENT_SCOPE)
endfunction()
