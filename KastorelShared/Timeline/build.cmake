# The timeline page template is kept as a web page of its own (timeline.html)
# so that it can be opened and edited in a browser, and compiled into the
# library as a byte array. The array is generated again whenever the page
# changes.
set(timeline_template "${CMAKE_CURRENT_LIST_DIR}/timeline.html")
set(timeline_embed_script "${CMAKE_CURRENT_LIST_DIR}/embed-template.cmake")
set(timeline_generated "${CMAKE_CURRENT_BINARY_DIR}/Timeline/TimelineTemplate.cpp")

add_custom_command(
  OUTPUT "${timeline_generated}"
  COMMAND "${CMAKE_COMMAND}"
    "-DINPUT=${timeline_template}" "-DOUTPUT=${timeline_generated}"
    -P "${timeline_embed_script}"
  DEPENDS "${timeline_template}" "${timeline_embed_script}"
  COMMENT "Embedding the timeline page template"
  VERBATIM)
target_sources(KastorelShared PRIVATE "${timeline_generated}")
