# The pictures of resources/img drawn at the sizes the windows show them, when
# the program is built (packaging/render_icon.cpp), and compiled uncompressed
# into the target's resources as ":/glyphs/<name>-<size>.argb", pixels ready to
# draw. Starting the program then parses no SVG and decodes no image
# (kit/Glyphs.h). A picture at a size not listed here is drawn
# from its SVG when it is first shown: the same pixels, a slower start;
# tests/kit/test_glyphs.cpp names any button whose size is missing.
#   <picture>:<edge in pixels>
set(RK_GLYPHS
  cancel:20 cancel:24 check:24 close:48 collapse:11 execute:24 expand:11 info:48 new:30
  next:24 ok:16 ok:20 ok:24 open:30 options:48 ping:24 prev:24 setcomm:30 site:30 update:30
  # The window icon, at the sizes window managers take.
  app:16 app:32 app:64 app:128
  # The About box's logo (dialogs/UAbout.cpp), so that no SVG library is linked.
  logo:340)

function(rk_add_glyphs target)
  set(dir ${CMAKE_BINARY_DIR}/glyphs)
  set(glyphs)
  foreach(glyph ${RK_GLYPHS})
    string(REPLACE ":" ";" parts ${glyph})
    list(GET parts 0 name)
    list(GET parts 1 size)
    set(svg ${PROJECT_SOURCE_DIR}/resources/img/${name}.svg)
    set(out ${dir}/${name}-${size}.argb)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND rk40913-render-icon ${svg} ${out} ${size}
      DEPENDS rk40913-render-icon ${svg}
      COMMENT "Drawing ${name}.svg at ${size} pixels"
      VERBATIM)
    list(APPEND glyphs ${out})
  endforeach()
  set_source_files_properties(${glyphs} PROPERTIES GENERATED TRUE)
  qt_add_resources(${target} rk_glyphs PREFIX /glyphs BASE ${dir} FILES ${glyphs}
                   OPTIONS --no-compress)
endfunction()
