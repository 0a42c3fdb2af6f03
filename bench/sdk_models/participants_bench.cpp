#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "participants_fakes.h"
#include "sdk/models/participants_model.h"
#include "sdk/models/root_participant_list.h"
#include "sdk/models/self_participant_model.h"
#include "sdk_fakes.h"

namespace {

using namespace participants_testing;

// A batch of 500 new participants from the core through the participants model (one data request)
// and the root list into the room lists, then the same 500 leaving, so every iteration starts
// from an empty call.
void BM_FiveHundredParticipantsJoinAndLeave(benchmark::State& state)
{
    int argc = 1;
    char name[] = "bench_sdk_models";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    {
        auto core = std::make_shared<sdk_testing::FakeCallsAdaptor>();
        core->selfKey = userKey(1);
        FakeInCallFactory factory;
        Models::ParticipantsModel participants{account::AccountKey(QStringLiteral("u1"))};
        Models::SelfParticipantModelImpl self{&participants};
        auto events = QSharedPointer<Models::CallsEventsAdapterImpl>::create();
        participants.setCallsAdaptor(core.get());
        events->setCallsAdaptor(core);
        self.setCallsAdaptor(core);
        auto root = Ui::Builders::RootParticipantListBuilder().build(events, &self);
        participants.init(factory, false);

        qcalls::ParticipantUpdateBatch batch;
        for (std::int64_t id = 2; id < 502; ++id) {
            qcalls::ParticipantUpdated event;
            event.key = userKey(id);
            event.state.stateKind = 2;
            event.state.talking = id % 10 == 0;
            if (id % 4 == 0) {
                event.state.roomId = 3;
            }
            batch.push_back(std::move(event));
        }
        for (auto _ : state) {
            Q_EMIT core->gotParticipantUpdateBatch(batch);
            if (root->getTotalInCallCount() != 500) {
                state.SkipWithError("the rooms do not hold the batch");
                break;
            }
            state.PauseTiming();
            for (const qcalls::ParticipantUpdated& event : batch) {
                Q_EMIT core->gotParticipantLeft({event.key, false});
            }
            factory.requests.clear();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(batch.size()));
    }
}
BENCHMARK(BM_FiveHundredParticipantsJoinAndLeave)->Unit(benchmark::kMicrosecond);

} // namespace
