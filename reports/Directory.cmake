# The directory: the dataset editing cycle, the extension / PIN-code and
# groups editors, the CSV transfer (database layer), and their windows.
# Reading a CSV file is plain logic.
target_sources(dt_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DirectoryCsvReader.cpp)
if(NOT DIALTROVE_LOGIC_ONLY)
  target_sources(dt_db PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DataSetEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Directory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DirectoryCsv.cpp)
endif()

# The windows (Qt Widgets).
if(TARGET dt_ui)
  find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
  set_target_properties(dt_ui PROPERTIES AUTOMOC ON)
  target_link_libraries(dt_ui PUBLIC Qt6::PrintSupport)
  target_sources(dt_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ui/ChildFormDirectory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/ChildFormDirectory.h
    ${CMAKE_CURRENT_LIST_DIR}/ui/DataSetTableModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/DataSetTableModel.h
    ${CMAKE_CURRENT_LIST_DIR}/ui/DirectoryQuestions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/DirectoryQuestions.h
    ${CMAKE_CURRENT_LIST_DIR}/ui/ExtPinDragObject.h
    ${CMAKE_CURRENT_LIST_DIR}/ui/FrameDataSetModifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/FrameDataSetModifier.h
    ${CMAKE_CURRENT_LIST_DIR}/ui/FrameExtsCodesModifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/FrameExtsCodesModifier.h
    ${CMAKE_CURRENT_LIST_DIR}/ui/FrameGroupsModifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui/FrameGroupsModifier.h)
endif()
