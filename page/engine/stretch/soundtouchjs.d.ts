// The parts of the WSOLA library the engine drives directly (it ships without types).
declare module "soundtouchjs" {
  export class FifoSampleBuffer {
    readonly frameCount: number;
    putSamples(samples: Float32Array, position?: number, numFrames?: number): void;
    extract(output: Float32Array, position?: number, numFrames?: number): void;
    receive(numFrames?: number): void;
  }
  export class Stretch {
    quickSeek: boolean;
    setParameters(
      sampleRate: number,
      sequenceMs: number,
      seekWindowMs: number,
      overlapMs: number,
    ): void;
  }
  export class SoundTouch {
    tempo: number;
    rate: number;
    readonly stretch: Stretch;
    readonly inputBuffer: FifoSampleBuffer;
    readonly outputBuffer: FifoSampleBuffer;
    process(): void;
  }
}
