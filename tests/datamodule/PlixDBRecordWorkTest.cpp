// The record work of the data layer on the embedded engine.
#include "tests/datamodule/PlixDBRecordWork.h"

namespace {

using namespace plixdb_record_work;

INSTANTIATE_TEST_SUITE_P(
    BackEnds, PlixDBRecordWorkTest,
    ::testing::Values(TBackEndParam{"Embedded",
                                    [](const AnsiString& Name) -> std::unique_ptr<TBackEndUnderTest> {
                                      return std::make_unique<TEmbeddedBackEnd>(Name);
                                    }}),
    [](const ::testing::TestParamInfo<TBackEndParam>& Info) { return std::string(Info.param.Name); });

}  // namespace
