/**
 * One loop of an open pack: a play key for its preview, its name, its small waveform, its tempo
 * and "Fill", which loads it into the phrase. Lit while its preview plays.
 */
import { assetName, tempoReadout, type KorvexAsset } from "./packDetails.ts";
import { STRIP_HEIGHT, STRIP_WIDTH, stripBars } from "./stripWave.ts";
import "./LoopStrip.css";

export interface LoopStripProps {
  readonly asset: KorvexAsset;
  readonly previewing: boolean;
  readonly onToggle: () => void;
  readonly onFill: () => void;
}

function StripWave({ asset }: { readonly asset: KorvexAsset }) {
  return (
    <svg
      class="fp-strip__wave"
      viewBox={`0 0 ${STRIP_WIDTH} ${STRIP_HEIGHT}`}
      preserveAspectRatio="none"
      aria-hidden="true"
    >
      {asset.waveform
        ? stripBars(asset.waveform).map((bar, i) => (
            <rect
              key={i}
              x={bar.x}
              y={bar.y}
              width={bar.width}
              height={bar.height}
              fill={bar.color}
            />
          ))
        : null}
    </svg>
  );
}

export function LoopStrip({ asset, previewing, onToggle, onFill }: LoopStripProps) {
  const name = assetName(asset);
  return (
    <div class="fp-strip" data-on={previewing}>
      <button
        type="button"
        class="fp-key fp-strip__play"
        data-on={previewing}
        aria-label={previewing ? "Pause preview" : "Play preview"}
        onClick={onToggle}
      >
        <svg viewBox="0 0 10 10" aria-hidden="true">
          {previewing ? (
            <path d="M2 1.5h2v7H2zM6 1.5h2v7H6z" />
          ) : (
            <path d="M2.5 1.2 8.8 5 2.5 8.8z" />
          )}
        </svg>
      </button>
      <span class="fp-strip__name" title={name}>
        {name}
      </span>
      <StripWave asset={asset} />
      <span class="fp-lcd fp-strip__bpm">{tempoReadout(asset.bpm)}</span>
      <button
        type="button"
        class="fp-cta fp-strip__fill"
        title="Fill — loads it into the phrase"
        onClick={onFill}
      >
        Fill
      </button>
    </div>
  );
}
