// The record work of the data layer on the server back end: the same suite
// as on the embedded engine.
#include "tests/datamodule/PlixDBRecordWork.h"
#include "tests/datamodule/mysql/ServerBackEnd.h"

namespace {

using namespace plixdb_record_work;

INSTANTIATE_TEST_SUITE_P(
    BackEnds, PlixDBRecordWorkTest,
    ::testing::Values(TBackEndParam{"Server",
                                    [](const AnsiString& Name) -> std::unique_ptr<TBackEndUnderTest> {
                                      return std::make_unique<TServerBackEnd>(Name);
                                    }}),
    [](const ::testing::TestParamInfo<TBackEndParam>& Info) { return std::string(Info.param.Name); });

}  // namespace
