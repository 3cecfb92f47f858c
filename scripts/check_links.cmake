# Included by the top CMakeLists.txt once every library is defined: each
# vornic_* library may link only the libraries of the folders that its
# folder may use (scripts/layers.txt), and no two of them link each other;
# configuring fails otherwise. A link counts however it is written: plain,
# inside a generator expression ($<BUILD_INTERFACE:...>, $<LINK_ONLY:...>,
# a condition), or for the library's users only (INTERFACE).

# The vornic_* libraries that target links, by any road.
function(vornic_linked_libraries target out)
  set(found "")
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(links ${target} ${property})
    if(links)
      # A name in a generator expression is a part of a link item, not all
      # of it; the list separators inside one are not to be split on.
      string(REGEX MATCHALL "vornic_[a-z0-9_]+" names "${links}")
      list(APPEND found ${names})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(vornic_check_links)
  file(STRINGS "${PROJECT_SOURCE_DIR}/scripts/layers.txt" rule_lines REGEX "^[a-z]")
  foreach(line IN LISTS rule_lines)
    string(REGEX MATCH "^([^:]+):(.*)$" _ "${line}")
    set(name "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" allowed)
    string(REGEX REPLACE "[ \t]+" ";" allowed "${allowed}")
    set("allow_${name}" "${allowed}")
  endforeach()
  # Library -> folder; the editor model's library is the "editor" group.
  set(libraries vornic_base base vornic_throw_hook base/throwhook vornic_expression expression vornic_relation relation
                vornic_wikitext wikitext vornic_formats formats vornic_interpreter interpreter
                vornic_editor_model editor vornic_editor_qt editor/qt
                vornic_editor_control editor/control vornic_editor_widget editor/widget
                vornic_app_documents app/documents vornic_app_run app/run vornic_app_services app/services
                vornic_app_find app/find vornic_app_window app/window vornic_app_shell app/shell)
  while(libraries)
    list(POP_FRONT libraries library folder)
    set("folder_of_${library}" "${folder}")
  endwhile()
  foreach(library vornic_base vornic_throw_hook vornic_expression vornic_relation vornic_wikitext vornic_formats
                  vornic_interpreter vornic_editor_model vornic_editor_qt vornic_editor_control
                  vornic_editor_widget vornic_app_documents vornic_app_run vornic_app_services vornic_app_find
                  vornic_app_window vornic_app_shell)
    if(NOT TARGET ${library})
      continue()
    endif()
    set(folder "${folder_of_${library}}")
    set(allowed ${allow_${folder}})
    # Linking the editor model is using its folders.
    if(allowed MATCHES "editor/support")
      list(APPEND allowed editor)
    endif()
    vornic_linked_libraries(${library} links)
    foreach(link IN LISTS links)
      # A piece of a path that only looks like a name (a build folder
      # "vornic_build") is no library, and a library's own pieces (Qt's
      # resources of vornic_editor_qt, vornic_editor_qt_resources_1) are
      # the library; any other library of ours missing from the table above
      # is not allowed until it is listed.
      if(NOT DEFINED "folder_of_${link}" AND (NOT TARGET ${link} OR link MATCHES "^${library}_"))
        continue()
      endif()
      if(NOT "${folder_of_${link}}" IN_LIST allowed AND NOT "*" IN_LIST allowed)
        message(FATAL_ERROR "${library} links ${link}, which ${folder} may not use (scripts/layers.txt)")
      endif()
      # Two libraries that link each other are one layer in two pieces.
      if(TARGET ${link})
        vornic_linked_libraries(${link} back)
        if(library IN_LIST back)
          message(FATAL_ERROR "${library} and ${link} link each other (scripts/layers.txt)")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
vornic_check_links()
